// The account's draft box: ten drafts to a page, one row per article. From a row the user reads
// the article in a sandboxed frame, opens its preview link, or picks it as the publish target.
import { useEffect, useRef, useState } from 'react';
import { ArrowLeftIcon, ArrowSquareOutIcon, GearSixIcon, PencilSimpleIcon } from '@phosphor-icons/react';
import { openExternal } from '../../common';
import { DialogFrame, FormMessage } from '../../dialogs';
import { getDraftArticles, listDrafts } from '../client';
import { useWechatAccount, wechatConfigured } from '../account';
import type { DraftTarget } from '../types';
import { failureText } from '../settings/dialogMessage';
import { PAGE_SIZE, articleAt, flattenDrafts, formatDraftTime, pageInfo, previewDocument, type DraftRow } from './rows';
import { draftBoxTexts as tx } from './texts';

export interface DraftBoxDialogProps {
  open: boolean;
  onClose(): void;
  onPickTarget(target: DraftTarget, digest: string): void;
  onOpenSettings(): void;
}

interface Preview {
  title: string;
  html: string;
}

export function DraftBoxDialog({ open, onClose, onPickTarget, onOpenSettings }: DraftBoxDialogProps) {
  const account = useWechatAccount();
  const configured = wechatConfigured(account);
  const [offset, setOffset] = useState(0);
  const [total, setTotal] = useState(0);
  const [rows, setRows] = useState<DraftRow[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [preview, setPreview] = useState<Preview | null>(null);
  const alive = useRef(true);
  const latest = useRef({ account, preview, onClose });
  latest.current = { account, preview, onClose };

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const load = async (at: number) => {
    setBusy(true);
    setError('');
    try {
      const page = await listDrafts(latest.current.account, at, PAGE_SIZE);
      if (!alive.current) return;
      setTotal(page.total);
      setRows(flattenDrafts(page.items));
      setOffset(at);
    } catch (err) {
      if (!alive.current) return;
      setRows([]);
      setError(failureText(err, tx.listFailed));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  useEffect(() => {
    if (!open) return;
    setPreview(null);
    if (configured) void load(0);
    // Loads on each opening and when the credentials become complete while open.
  }, [open, configured]);

  // Escape first leaves the reader, then closes the dialog, also while a request runs.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      if (latest.current.preview) setPreview(null);
      else latest.current.onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open]);

  const read = async (row: DraftRow) => {
    setBusy(true);
    setError('');
    try {
      const article = articleAt(await getDraftArticles(latest.current.account, row.mediaId), row.index);
      if (!article) throw new Error(tx.noContent);
      if (alive.current) setPreview({ title: article.title || tx.untitled, html: article.content });
    } catch (err) {
      if (alive.current) setError(failureText(err, tx.readFailed));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const pick = (row: DraftRow) =>
    onPickTarget(
      { mediaId: row.mediaId, index: row.index, thumbMediaId: row.article.thumb_media_id, title: row.article.title },
      row.article.digest,
    );

  const paging = pageInfo(offset, total);

  const headLead = preview ? (
    <button type="button" className="modal-close draft-back" aria-label={tx.back} onClick={() => setPreview(null)}>
      <ArrowLeftIcon size={15} weight="bold" aria-hidden="true" />
    </button>
  ) : null;
  const headTrail = !preview && total > 0 ? <span className="form-hint draft-total">{tx.total(total)}</span> : null;

  const footer = (
    <DraftBoxFooter
      error={error}
      busy={busy}
      reading={preview !== null}
      paging={paging}
      onLoad={(at) => void load(at)}
      offset={offset}
      onBack={() => setPreview(null)}
      onClose={onClose}
    />
  );

  return (
    <DialogFrame
      open={open}
      label={tx.title}
      title={preview ? preview.title : tx.title}
      headLead={headLead}
      headTrail={headTrail}
      wide
      busy={busy}
      closeButtonWhileBusy
      closeOnEscape={false}
      onClose={onClose}
      footer={footer}
      className="draft-box"
    >
      {preview ? (
        <iframe className="draft-preview" title={tx.previewFrame} sandbox="" srcDoc={previewDocument(preview.html)} />
      ) : configured ? (
        <>
          <ul className="draft-list">
            {rows.map((row) => (
              <DraftRowView key={`${row.mediaId}:${row.index}`} row={row} busy={busy} onRead={read} onPick={pick} />
            ))}
          </ul>
          {rows.length === 0 && !busy && !error && <p className="form-note draft-empty">{tx.empty}</p>}
        </>
      ) : (
        <div className="draft-unconfigured">
          <p className="form-note">{tx.notConfigured}</p>
          <button type="button" className="btn" onClick={onOpenSettings}>
            <GearSixIcon size={15} weight="bold" aria-hidden="true" />
            {tx.fillIn}
          </button>
        </div>
      )}
    </DialogFrame>
  );
}

function DraftRowView({
  row,
  busy,
  onRead,
  onPick,
}: {
  row: DraftRow;
  busy: boolean;
  onRead(row: DraftRow): void;
  onPick(row: DraftRow): void;
}) {
  const { article } = row;
  const many = row.count > 1;
  const time = formatDraftTime(row.updateTime);
  return (
    <li className="draft-row">
      {article.thumb_url ? (
        <img className="draft-cover" src={article.thumb_url} alt="" loading="lazy" />
      ) : (
        <span className="draft-cover empty" />
      )}
      <div className="draft-main">
        <div className="draft-title">
          {many && <span className="draft-index">{row.index + 1}</span>}
          {article.title || tx.untitled}
        </div>
        <div className="draft-meta">
          {article.author && <span>{article.author}</span>}
          {time && <span>{time}</span>}
          {many && <span>{tx.collection(row.count)}</span>}
        </div>
        {article.digest && <div className="draft-digest">{article.digest}</div>}
      </div>
      <div className="draft-actions">
        <button type="button" className="btn" disabled={busy} onClick={() => onRead(row)}>
          {tx.read}
        </button>
        {article.url && (
          <button
            type="button"
            className="btn icon"
            title={tx.openLinkTitle}
            aria-label={tx.openLink}
            onClick={() => void openExternal(article.url)}
          >
            <ArrowSquareOutIcon size={15} weight="bold" aria-hidden="true" />
          </button>
        )}
        <button type="button" className="btn primary" title={tx.pickTitle} onClick={() => onPick(row)}>
          <PencilSimpleIcon size={15} weight="bold" aria-hidden="true" />
          {tx.pick}
        </button>
      </div>
    </li>
  );
}

interface DraftBoxFooterProps {
  error: string;
  busy: boolean;
  /** A draft article is open in the reader. */
  reading: boolean;
  paging: ReturnType<typeof pageInfo>;
  offset: number;
  onLoad(at: number): void;
  onBack(): void;
  onClose(): void;
}

/** The state line, the list's paging (not while reading) and the back or close button. */
function DraftBoxFooter({ error, busy, reading, paging, offset, onLoad, onBack, onClose }: DraftBoxFooterProps) {
  return (
    <>
      {error ? (
        <FormMessage kind="error">{error}</FormMessage>
      ) : busy ? (
        <FormMessage kind="progress">{tx.loading}</FormMessage>
      ) : null}
      {!reading && (
        <>
          <button type="button" className="btn" disabled={busy} onClick={() => onLoad(0)}>
            {tx.refresh}
          </button>
          <button type="button" className="btn" disabled={busy || !paging.hasPrev} onClick={() => onLoad(offset - PAGE_SIZE)}>
            {tx.prev}
          </button>
          <span className="form-hint draft-page">{tx.pageHint(paging.page, paging.pages)}</span>
          <button type="button" className="btn" disabled={busy || !paging.hasNext} onClick={() => onLoad(offset + PAGE_SIZE)}>
            {tx.next}
          </button>
        </>
      )}
      {reading ? (
        <button type="button" className="btn" onClick={onBack}>
          {tx.backButton}
        </button>
      ) : (
        <button type="button" className="btn" onClick={onClose}>
          {tx.close}
        </button>
      )}
    </>
  );
}
