// The dialog in which a web address becomes a new draft.
import { useEffect, useRef, useState } from 'react';
import { GlobeIcon } from '@phosphor-icons/react';
import { DialogFrame, Field, FormMessage, FormSection } from '../dialogs';
import { readClipboardText } from '../shell';
import { reasonOf } from './article';
import { dialogTexts as t } from './importTexts';
import { normalizeImportUrl } from './importUrl';
import { readerWithImages, setReaderWithImages } from './readerSettings';

export interface ImportDialogProps {
  open: boolean;
  onClose(): void;
  /** Workspace folder of the new draft; "" for the root. */
  parent: string;
  onImport(url: string, withImages: boolean, setProgress: (text: string) => void): Promise<void>;
}

export function ImportDialog({ open, onClose, parent, onImport }: ImportDialogProps) {
  const [address, setAddress] = useState('');
  const [withImages, setWithImages] = useState(readerWithImages);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const [error, setError] = useState('');
  const [focusTick, setFocusTick] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setError('');
    setProgress('');
    let alive = true;
    readClipboardText()
      .then((text) => {
        if (alive && typeof text === 'string' && normalizeImportUrl(text)) setAddress(text.trim());
      })
      .catch(() => {})
      .finally(() => {
        if (alive) setFocusTick((n) => n + 1);
      });
    return () => {
      alive = false;
    };
  }, [open]);

  // After the clipboard's address is in the field, so that the selection covers it.
  useEffect(() => {
    if (focusTick === 0) return;
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [focusTick]);

  const url = normalizeImportUrl(address);

  const submit = async () => {
    if (busy || !url) return;
    setBusy(true);
    setError('');
    setProgress(t.fetching);
    try {
      await onImport(url, withImages, setProgress);
      setAddress('');
      onClose();
    } catch (err) {
      setError(reasonOf(err));
    } finally {
      setBusy(false);
      setProgress('');
    }
  };

  const footer = (
    <>
      {error ? <FormMessage kind="error">{error}</FormMessage> : null}
      {busy && progress ? <FormMessage kind="progress">{progress}</FormMessage> : null}
      <button type="button" className="btn" disabled={busy} onClick={onClose}>
        {t.cancel}
      </button>
      <button type="button" className="btn primary" disabled={busy || !url} onClick={() => void submit()}>
        <GlobeIcon size={15} weight="bold" aria-hidden="true" />
        {busy ? t.busy : t.submit}
      </button>
    </>
  );

  return (
    <DialogFrame
      open={open}
      label={t.title}
      title={t.title}
      busy={busy}
      onClose={onClose}
      footer={footer}
      className="import-dialog"
    >
      <FormSection label={t.section}>
        <Field label={t.field}>
          <input
            ref={inputRef}
            type="text"
            value={address}
            placeholder={t.placeholder}
            spellCheck={false}
            disabled={busy}
            onChange={(event) => {
              setAddress(event.target.value);
              setError('');
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                void submit();
              }
            }}
          />
        </Field>
        <p className="form-note">
          {t.noteStart}
          {parent ? <code>{parent}/</code> : t.root}
          {t.noteEnd}
        </p>
        <label className="checkbox-field">
          <input
            type="checkbox"
            checked={withImages}
            disabled={busy}
            onChange={(event) => {
              setWithImages(event.target.checked);
              setReaderWithImages(event.target.checked);
            }}
          />
          <span>{t.withImages}</span>
        </label>
        <p className="form-note">
          {t.imagesNoteStart}
          <code>{t.imagesFolder}</code>
          {t.imagesNoteEnd}
        </p>
      </FormSection>
    </DialogFrame>
  );
}
