// The update dialog: the running and the new version, the release notes, the download's progress
// and the actions of each phase. It cannot be closed while the package downloads.
import { useEffect, useState } from 'react';
import { ArrowClockwiseIcon, DownloadSimpleIcon } from '@phosphor-icons/react';
import { DialogFrame, ExtLink, FormMessage, FormSection } from '../dialogs';
import { platformName } from '../common';
import { formatMB, progressPercent, releaseDate } from './format';
import { appVersion, installUpdate, restartApp, skipUpdateVersion, useUpdateState } from './store';
import { releasePageUrl, updateTexts as tx } from './texts';

export interface UpdateDialogProps {
  open: boolean;
  onClose(): void;
}

const ICON = { size: 15, weight: 'bold', 'aria-hidden': true } as const;

export function UpdateDialog({ open, onClose }: UpdateDialogProps) {
  const state = useUpdateState();
  const [running, setRunning] = useState('');

  // Read once, when the dialog first opens.
  useEffect(() => {
    if (!open || running !== '') return;
    let alive = true;
    void appVersion().then((v) => alive && setRunning(v));
    return () => {
      alive = false;
    };
  }, [open, running]);

  const info = 'info' in state ? state.info : null;
  const downloading = state.phase === 'downloading';
  const percent = downloading ? progressPercent(state.received, state.total) : null;
  const date = info ? releaseDate(info.date) : null;
  const heading = state.phase === 'ready' ? tx.headingReady : info ? tx.headingAvailable : tx.headingCheck;

  const closeButton = (
    <button type="button" className="btn" disabled={downloading} onClick={onClose}>
      {tx.close}
    </button>
  );
  let footer;
  if (state.phase === 'downloading') {
    const text =
      percent === null
        ? tx.downloading(formatMB(state.received))
        : tx.downloadingPercent(percent, formatMB(state.received), formatMB(state.total ?? 0));
    footer = (
      <>
        <FormMessage kind="progress">{text}</FormMessage>
        {closeButton}
      </>
    );
  } else if (state.phase === 'available') {
    const version = state.info.version;
    footer = (
      <>
        <button
          type="button"
          className="btn"
          onClick={() => {
            skipUpdateVersion(version);
            onClose();
          }}
        >
          {tx.skip}
        </button>
        <button type="button" className="btn" onClick={onClose}>
          {tx.later}
        </button>
        <button type="button" className="btn primary" onClick={() => void installUpdate()}>
          <DownloadSimpleIcon {...ICON} />
          {tx.install}
        </button>
      </>
    );
  } else if (state.phase === 'ready') {
    footer = (
      <>
        <button type="button" className="btn" onClick={onClose}>
          {tx.restartLater}
        </button>
        <button type="button" className="btn primary" onClick={() => void restartApp().catch(() => {})}>
          <ArrowClockwiseIcon {...ICON} />
          {tx.restartNow}
        </button>
      </>
    );
  } else if (state.phase === 'failed') {
    footer = (
      <>
        {closeButton}
        {state.info ? (
          <button type="button" className="btn primary" onClick={() => void installUpdate()}>
            {tx.retry}
          </button>
        ) : null}
      </>
    );
  } else {
    footer = closeButton;
  }

  return (
    <DialogFrame
      open={open}
      label={tx.dialogLabel}
      title={heading}
      busy={downloading}
      onClose={onClose}
      footer={footer}
      className="update-dialog"
    >
      <div className="update-versions">
        <span className="update-ver from">{running ? `v${running}` : tx.currentVersion}</span>
        {info ? (
          <>
            <span className="update-arrow" aria-hidden="true">
              →
            </span>
            <span className="update-ver to">{`v${info.version}`}</span>
            {date ? <span className="update-date">{date}</span> : null}
          </>
        ) : null}
      </div>
      {downloading ? (
        <div className="update-bar" role="progressbar" aria-valuenow={percent ?? undefined} aria-valuemin={0} aria-valuemax={100}>
          <div
            className={percent === null ? 'update-bar-fill indeterminate' : 'update-bar-fill'}
            style={percent === null ? undefined : { width: `${percent}%` }}
          />
        </div>
      ) : null}
      {state.phase === 'checking' ? (
        <p className="form-note update-checking">
          <span className="spinner" aria-hidden="true" />
          {tx.checking}
        </p>
      ) : null}
      {state.phase === 'current' ? <FormMessage kind="ok">{tx.upToDate}</FormMessage> : null}
      {info && info.notes !== '' ? (
        <FormSection label={tx.notesLabel}>
          <pre className="update-notes">{info.notes}</pre>
        </FormSection>
      ) : null}
      {state.phase === 'ready' ? <p className="form-note">{tx.readyNote}</p> : null}
      {state.phase === 'available' && platformName !== 'mac' ? <p className="form-note">{tx.installerNote}</p> : null}
      {state.phase === 'failed' ? (
        <div className="update-failed">
          <p className="form-error">{state.message}</p>
          <p className="form-note">
            {tx.failedLead}
            <ExtLink href={releasePageUrl}>{tx.releasePage}</ExtLink>
            {tx.failedTail}
          </p>
        </div>
      ) : null}
    </DialogFrame>
  );
}
