// The settings dialog's sections: each shows what it is given and reports what the user does.
import { CheckCircleIcon, CopyIcon, EyeIcon, EyeSlashIcon } from '@phosphor-icons/react';
import { ExtLink, Field, FormMessage, FormSection } from '../../dialogs';
import { changelogText, checkForUpdate, releasePageUrl, type UpdateState } from '../../update';
import type { WechatAccount } from '../types';
import { READER_HOME_URL, WECHAT_CONSOLE_URL, settingsTexts as tx } from './texts';

export interface CredentialsProps {
  account: WechatAccount;
  showSecret: boolean;
  onToggleSecret(): void;
  onCredential(field: 'appid' | 'secret', text: string): void;
}

export function CredentialsSection(p: CredentialsProps) {
  return (
    <FormSection label={tx.credentials}>
      <p className="form-note">
        {tx.credentialsNoteBefore}
        <ExtLink href={WECHAT_CONSOLE_URL}>{tx.consoleLink}</ExtLink>
        {tx.credentialsNoteAfter}
      </p>
      <Field label={tx.appId}>
        <input
          type="text"
          value={p.account.appid}
          placeholder={tx.appIdPlaceholder}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => p.onCredential('appid', e.target.value)}
        />
      </Field>
      <Field label={tx.appSecret}>
        <span className="field-with-action">
          <input
            type={p.showSecret ? 'text' : 'password'}
            value={p.account.secret}
            placeholder={tx.secretPlaceholder}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => p.onCredential('secret', e.target.value)}
          />
          <button
            type="button"
            className="field-action"
            aria-label={p.showSecret ? tx.hideSecret : tx.showSecret}
            onClick={p.onToggleSecret}
          >
            {p.showSecret ? <EyeSlashIcon size={15} aria-hidden="true" /> : <EyeIcon size={15} aria-hidden="true" />}
          </button>
        </span>
      </Field>
    </FormSection>
  );
}

export interface AllowListProps {
  busy: boolean;
  ip: string | null;
  copied: boolean;
  onLookup(): void;
  onCopy(): void;
}

/** The outbound address for the account's IP allow-list, looked up and copied. */
export function AllowListSection(p: AllowListProps) {
  return (
    <FormSection label={tx.allowList}>
      <p className="form-note">
        {tx.allowListBefore}
        <b>{tx.allowListBold}</b>
        {tx.allowListMiddle}
        <ExtLink href={WECHAT_CONSOLE_URL}>{tx.allowListLink}</ExtLink>
        {tx.allowListAfter}
      </p>
      <div className="form-row">
        <button type="button" className="btn" disabled={p.busy} onClick={p.onLookup}>
          {tx.lookupIp}
        </button>
        {p.ip !== null && (
          <>
            <code className="ip-badge">{p.ip || tx.unknownIp}</code>
            <button type="button" className="btn" onClick={p.onCopy}>
              <CopyIcon size={14} aria-hidden="true" />
              {p.copied ? tx.copied : tx.copy}
            </button>
          </>
        )}
      </div>
      {p.ip !== null && <p className="form-note">{tx.ipNote}</p>}
    </FormSection>
  );
}

export function ReaderSection(p: { value: string; onChange(text: string): void }) {
  return (
    <FormSection label={tx.webImport}>
      <p className="form-note">
        {tx.readerNoteBefore}
        <ExtLink href={READER_HOME_URL}>{tx.readerLink}</ExtLink>
        {tx.readerNoteAfter}
      </p>
      <Field label={tx.readerKeyLabel}>
        <input
          type="password"
          value={p.value}
          placeholder={tx.readerKeyPlaceholder}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => p.onChange(e.target.value)}
        />
      </Field>
    </FormSection>
  );
}

export interface AboutProps {
  version: string;
  update: UpdateState;
  onOpenUpdate(): void;
}

/** The application, its changelog and version, and the update check. */
export function AboutSection(p: AboutProps) {
  return (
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
        <span className="app-version">{tx.version(p.version)}</span>
        <button
          type="button"
          className="btn"
          disabled={p.update.phase === 'checking' || p.update.phase === 'downloading'}
          onClick={() => void checkForUpdate()}
        >
          {p.update.phase === 'checking' ? tx.checkingUpdate : tx.checkUpdate}
        </button>
      </div>
      <UpdateStatus state={p.update} onOpenUpdate={p.onOpenUpdate} />
      <p className="form-note">
        {tx.signedNoteBefore}
        <ExtLink href={releasePageUrl}>{tx.releaseLink}</ExtLink>
        {tx.signedNoteAfter}
      </p>
    </FormSection>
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
