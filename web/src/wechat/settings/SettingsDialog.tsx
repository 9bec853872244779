// Settings and about: the Official Account credentials and their test, the outbound address for
// the account's IP allow-list, the reader service's key, and the application's version, changelog
// and update check. Every value is stored through the settings store as it is typed.
import { useEffect, useRef, useState } from 'react';
import { CheckCircleIcon, CopyIcon, EyeIcon, EyeSlashIcon } from '@phosphor-icons/react';
import { DialogFrame, ExtLink, Field, FormMessage, FormSection } from '../../dialogs';
import { readerKey, setReaderKey } from '../../import';
import {
  appVersion,
  changelogText,
  checkForUpdate,
  clearUpdateNotice,
  releasePageUrl,
  useUpdateState,
  type UpdateState,
} from '../../update';
import { getOutboundIp, testWechatConnection } from '../client';
import { isWechatError } from '../errors';
import { updateWechatAccount, useWechatAccount, wechatConfigured } from '../account';
import { DialogMessageLine, failureText, type DialogMessage } from './dialogMessage';
import { READER_HOME_URL, WECHAT_CONSOLE_URL, settingsTexts as tx } from './texts';

export interface SettingsDialogProps {
  open: boolean;
  onClose(): void;
  onOpenUpdate(): void;
}

const COPIED_MS = 1600;

/** The address WeChat refused, when the failure is the allow-list one. */
function refusedAddress(err: unknown): string {
  return isWechatError(err, 40164) ? (err.blockedIp ?? '') : '';
}

export function SettingsDialog({ open, onClose, onOpenUpdate }: SettingsDialogProps) {
  const account = useWechatAccount();
  const update = useUpdateState();
  const [version, setVersion] = useState('');
  const [showSecret, setShowSecret] = useState(false);
  const [readerField, setReaderField] = useState('');
  const [busy, setBusy] = useState(false);
  const [testing, setTesting] = useState(false);
  const [message, setMessage] = useState<DialogMessage | null>(null);
  const [ip, setIp] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    void appVersion().then((v) => alive.current && setVersion(v));
    return () => {
      alive.current = false;
      clearTimeout(copiedTimer.current);
    };
  }, []);

  useEffect(() => {
    if (!open) return;
    setMessage(null);
    setCopied(false);
    clearTimeout(copiedTimer.current);
    setShowSecret(false);
    setReaderField(readerKey());
    clearUpdateNotice();
  }, [open]);

  const onCredential = (field: 'appid' | 'secret', text: string) => {
    setMessage(null);
    updateWechatAccount({ [field]: text.trim() });
  };

  const onTest = async () => {
    setBusy(true);
    setTesting(true);
    setMessage(null);
    try {
      const report = await testWechatConnection(account);
      if (alive.current) setMessage({ kind: report.canPublish ? 'ok' : 'warn', message: report.message });
    } catch (err) {
      if (!alive.current) return;
      setMessage({ kind: 'fail', message: failureText(err, tx.testFailed) });
      const refused = refusedAddress(err);
      if (refused) setIp(refused);
    } finally {
      if (alive.current) {
        setBusy(false);
        setTesting(false);
      }
    }
  };

  const onLookup = async () => {
    setBusy(true);
    try {
      const address = await getOutboundIp(account);
      if (alive.current) setIp(address);
    } catch (err) {
      if (alive.current) setMessage({ kind: 'fail', message: failureText(err, tx.ipFailed) });
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const onCopy = () => {
    if (!ip) return;
    navigator.clipboard?.writeText(ip).then(
      () => {
        if (!alive.current) return;
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  };

  const onReaderKey = (text: string) => {
    setReaderField(text);
    setReaderKey(text);
  };

  const footer = (
    <>
      <DialogMessageLine message={message} />
      <button type="button" className="btn" disabled={busy || !wechatConfigured(account)} onClick={() => void onTest()}>
        {testing ? tx.testing : tx.testConnection}
      </button>
      <button type="button" className="btn primary" disabled={busy} onClick={onClose}>
        {tx.done}
      </button>
    </>
  );

  return (
    <DialogFrame open={open} label={tx.title} title={tx.title} busy={busy} onClose={onClose} footer={footer}>
      <FormSection label={tx.credentials}>
        <p className="form-note">
          {tx.credentialsNoteBefore}
          <ExtLink href={WECHAT_CONSOLE_URL}>{tx.consoleLink}</ExtLink>
          {tx.credentialsNoteAfter}
        </p>
        <Field label={tx.appId}>
          <input
            type="text"
            value={account.appid}
            placeholder={tx.appIdPlaceholder}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => onCredential('appid', e.target.value)}
          />
        </Field>
        <Field label={tx.appSecret}>
          <span className="field-with-action">
            <input
              type={showSecret ? 'text' : 'password'}
              value={account.secret}
              placeholder={tx.secretPlaceholder}
              spellCheck={false}
              autoComplete="off"
              onChange={(e) => onCredential('secret', e.target.value)}
            />
            <button
              type="button"
              className="field-action"
              aria-label={showSecret ? tx.hideSecret : tx.showSecret}
              onClick={() => setShowSecret((on) => !on)}
            >
              {showSecret ? <EyeSlashIcon size={15} aria-hidden="true" /> : <EyeIcon size={15} aria-hidden="true" />}
            </button>
          </span>
        </Field>
      </FormSection>

      <FormSection label={tx.allowList}>
        <p className="form-note">
          {tx.allowListBefore}
          <b>{tx.allowListBold}</b>
          {tx.allowListMiddle}
          <ExtLink href={WECHAT_CONSOLE_URL}>{tx.allowListLink}</ExtLink>
          {tx.allowListAfter}
        </p>
        <div className="form-row">
          <button type="button" className="btn" disabled={busy} onClick={() => void onLookup()}>
            {tx.lookupIp}
          </button>
          {ip !== null && (
            <>
              <code className="ip-badge">{ip || tx.unknownIp}</code>
              <button type="button" className="btn" onClick={onCopy}>
                <CopyIcon size={14} aria-hidden="true" />
                {copied ? tx.copied : tx.copy}
              </button>
            </>
          )}
        </div>
        {ip !== null && <p className="form-note">{tx.ipNote}</p>}
      </FormSection>

      <FormSection label={tx.webImport}>
        <p className="form-note">
          {tx.readerNoteBefore}
          <ExtLink href={READER_HOME_URL}>{tx.readerLink}</ExtLink>
          {tx.readerNoteAfter}
        </p>
        <Field label={tx.readerKeyLabel}>
          <input
            type="password"
            value={readerField}
            placeholder={tx.readerKeyPlaceholder}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => onReaderKey(e.target.value)}
          />
        </Field>
      </FormSection>

      <FormSection label={tx.about}>
        <p className="about-copy">
          <b>{tx.aboutName}</b>
          {tx.aboutCopy}
        </p>
        <div className="about-subtitle">{tx.featuresTitle}</div>
        <ul className="about-list">
          {tx.features.map((item) => (
            <li key={item}>{item}</li>
          ))}
        </ul>
        <details className="changelog">
          <summary>{tx.changelog}</summary>
          <pre>{changelogText}</pre>
        </details>
        <div className="update-line">
          <span className="app-version">{tx.version(version)}</span>
          <button
            type="button"
            className="btn"
            disabled={update.phase === 'checking' || update.phase === 'downloading'}
            onClick={() => void checkForUpdate()}
          >
            {update.phase === 'checking' ? tx.checkingUpdate : tx.checkUpdate}
          </button>
        </div>
        <UpdateStatus state={update} onOpenUpdate={onOpenUpdate} />
        <p className="form-note">
          {tx.signedNoteBefore}
          <ExtLink href={releasePageUrl}>{tx.releaseLink}</ExtLink>
          {tx.signedNoteAfter}
        </p>
      </FormSection>
    </DialogFrame>
  );
}

/** The line under the version: the last check's result or the known new version. */
function UpdateStatus({ state, onOpenUpdate }: { state: UpdateState; onOpenUpdate(): void }) {
  const version = 'info' in state && state.info ? state.info.version : '';
  switch (state.phase) {
    case 'current':
      return (
        <div className="form-ok">
          <CheckCircleIcon size={14} weight="fill" aria-hidden="true" />
          <span>{tx.upToDate}</span>
        </div>
      );
    case 'failed':
      return <FormMessage kind="error">{state.message}</FormMessage>;
    case 'available':
    case 'downloading':
    case 'ready': {
      const line =
        state.phase === 'available'
          ? tx.updateAvailable(version)
          : state.phase === 'downloading'
            ? tx.updateDownloading(version)
            : tx.updateReady(version);
      return (
        <div className="form-row update-status">
          <span className="form-progress">{line}</span>
          <button type="button" className="btn primary" onClick={onOpenUpdate}>
            {tx.viewUpdate}
          </button>
        </div>
      );
    }
    default:
      return null;
  }
}
