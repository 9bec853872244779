// Settings and about: the Official Account credentials and their test, the outbound address for
// the account's IP allow-list, the reader service's key, and the application's version, changelog
// and update check. Every value is stored through the settings store as it is typed.
import { useEffect, useRef, useState } from 'react';
import { DialogFrame } from '../../dialogs';
import { readerKey, setReaderKey } from '../../import';
import { appVersion, clearUpdateNotice, useUpdateState } from '../../update';
import { getOutboundIp, testWechatConnection } from '../client';
import { isWechatError } from '../errors';
import { updateWechatAccount, useWechatAccount, wechatConfigured } from '../account';
import { DialogMessageLine, failureText, type DialogMessage } from './dialogMessage';
import { AboutSection, AllowListSection, CredentialsSection, ReaderSection } from './sections';
import { settingsTexts as tx } from './texts';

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
      <CredentialsSection
        account={account}
        showSecret={showSecret}
        onToggleSecret={() => setShowSecret((on) => !on)}
        onCredential={onCredential}
      />
      <AllowListSection busy={busy} ip={ip} copied={copied} onLookup={() => void onLookup()} onCopy={onCopy} />
      <ReaderSection value={readerField} onChange={onReaderKey} />
      <AboutSection version={version} update={update} onOpenUpdate={onOpenUpdate} />
    </DialogFrame>
  );
}
