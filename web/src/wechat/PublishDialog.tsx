// The publish dialog: title, digest, cover, target and the account's publish settings, then the
// local checks, the connection test and the pipeline.
import { useEffect, useRef, useState } from 'react';
import { PaperPlaneTiltIcon } from '@phosphor-icons/react';
import { useLatest, compressForEditor } from '../common';
import { DialogFrame, Field, FormMessage, FormSection, type FormMessageKind } from '../dialogs';
import { MAX_DIGEST, MAX_TITLE, prePublishChecks } from './articleHtml';
import { testWechatConnection } from './client';
import { useWechatAccount, wechatConfigured } from './account';
import { AccountSection, PublishChecklist, PublishSettingsSection, TargetSection } from './publishSections';
import { publishDraft } from './publish';
import type { CoverChoice } from './publishTypes';
import { dialogTexts as tx } from './publishTexts';
import { roundTripReport } from './roundTripReport';
import type { DialogMessage, DraftTarget } from './types';

export interface PublishDialogProps {
  open: boolean;
  onClose(): void;
  defaultTitle: string;
  buildHtml(): Promise<string>;
  onFlash(text: string): void;
  onOpenSettings(): void;
  target: DraftTarget | null;
  targetDigest: string;
  onOpenDraftBox(): void;
  onClearTarget(): void;
}

const messageKind: Record<DialogMessage['kind'], FormMessageKind> = { ok: 'ok', warn: 'caution', fail: 'error' };

const errorText = (err: unknown, fallback: string) =>
  (err instanceof Error ? err.message : typeof err === 'string' ? err : '') || fallback;

export function PublishDialog(props: PublishDialogProps) {
  const { open, target, defaultTitle, targetDigest } = props;
  const account = useWechatAccount();
  const configured = wechatConfigured(account);
  const [title, setTitle] = useState('');
  const [digest, setDigest] = useState('');
  const [cover, setCover] = useState<CoverChoice | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const [message, setMessage] = useState<DialogMessage | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const latest = useLatest(props);

  useEffect(() => {
    if (!open) return;
    setTitle(target?.title ? target.title : defaultTitle);
    setDigest(targetDigest);
    setMessage(null);
    setProgress('');
  }, [open, defaultTitle, target, targetDigest]);

  const fail = (text: string) => setMessage({ kind: 'fail', message: text });

  const onPublish = async () => {
    if (busy) return;
    if (!wechatConfigured(account)) return fail(tx.notConfigured);
    setBusy(true);
    setMessage(null);
    try {
      const html = await latest.current.buildHtml();
      const failures = prePublishChecks(html, { title, author: account.author, cover, target });
      if (failures.length > 0) {
        fail(tx.checksFailed + failures.map((f) => '\n• ' + f).join(''));
        return;
      }
      setProgress(tx.checkingConnection);
      const report = await testWechatConnection(account);
      if (!report.canPublish) throw new Error(report.message);
      const result = await publishDraft(account, {
        title,
        html,
        digest,
        cover: cover ?? undefined,
        onProgress: setProgress,
        target: target ?? undefined,
      });
      setProgress('');
      console.log(tx.mediaIdLog, result.mediaId);
      latest.current.onFlash(tx.flash(result.updated, result.uploaded, result.smallestEdge));
      if (result.roundTrip) setMessage(roundTripReport(result.roundTrip));
      else latest.current.onClose();
    } catch (err) {
      setProgress('');
      fail(errorText(err, tx.publishFailed));
    } finally {
      setBusy(false);
    }
  };

  const onCoverFile = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    if (file) {
      try {
        setCover({ dataUrl: await compressForEditor(file), filename: file.name });
      } catch {
        fail(tx.coverReadFailed);
      }
    }
    // Emptied, so that choosing the same file again is a change.
    input.value = '';
  };

  const footer = (
    <>
      {message ? <FormMessage kind={messageKind[message.kind]}>{message.message}</FormMessage> : null}
      {busy && progress ? <FormMessage kind="progress">{progress}</FormMessage> : null}
      <button type="button" className="btn" disabled={busy} onClick={props.onClose}>
        {tx.cancel}
      </button>
      <button type="button" className="btn primary publish-submit" disabled={busy} onClick={() => void onPublish()}>
        <PaperPlaneTiltIcon size={14} weight="bold" aria-hidden="true" />
        {busy ? (target ? tx.busyUpdate : tx.busyNew) : target ? tx.publishUpdate : tx.publishNew}
      </button>
    </>
  );

  return (
    <DialogFrame
      open={open}
      label={target ? tx.labelUpdate : tx.labelNew}
      title={target ? tx.titleUpdate : tx.titleNew}
      busy={busy}
      onClose={props.onClose}
      footer={footer}
      className="publish-dialog"
    >
      <TargetSection target={target} busy={busy} onClearTarget={props.onClearTarget} onOpenDraftBox={props.onOpenDraftBox} />

      <FormSection label={tx.sectionArticle}>
        <Field label={tx.fieldTitle}>
          <input
            type="text"
            value={title}
            maxLength={MAX_TITLE}
            placeholder={tx.titlePlaceholder}
            onChange={(e) => setTitle(e.target.value)}
          />
        </Field>
        <Field label={tx.fieldDigest}>
          <input
            type="text"
            value={digest}
            maxLength={MAX_DIGEST}
            placeholder={tx.digestPlaceholder}
            onChange={(e) => setDigest(e.target.value)}
          />
        </Field>
        <div className="field">
          <span className="field-label">{tx.fieldCover}</span>
          <div className="cover-picker">
            {cover ? <img className="cover-thumb" src={cover.dataUrl} alt={tx.coverAlt} /> : null}
            <button type="button" className="btn" disabled={busy} onClick={() => fileRef.current?.click()}>
              {cover ? tx.coverReplace : tx.coverPick}
            </button>
            {cover ? (
              <button type="button" className="link-btn" disabled={busy} onClick={() => setCover(null)}>
                {target ? tx.coverUseDraft : tx.coverUseFirst}
              </button>
            ) : (
              <span className="form-hint">{target ? tx.coverHintDraft : tx.coverHintFirst}</span>
            )}
            <input ref={fileRef} type="file" accept="image/*" hidden onChange={(e) => void onCoverFile(e.currentTarget)} />
          </div>
        </div>
      </FormSection>

      <AccountSection account={account} configured={configured} busy={busy} onOpenSettings={props.onOpenSettings} />
      <PublishSettingsSection account={account} />
      <PublishChecklist />
    </DialogFrame>
  );
}
