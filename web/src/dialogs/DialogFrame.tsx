// The one modal frame of every dialog: backdrop, head with the close button, scrolling body and a
// footer whose left side holds one message and whose right side the buttons.
import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { XIcon } from '@phosphor-icons/react';
import { useLatest } from '../common';
import { frameTexts } from './texts';

export interface DialogFrameProps {
  open: boolean;
  /** The dialog's accessible name. */
  label: string;
  title: ReactNode;
  wide?: boolean;
  /** While busy, neither the close button, the backdrop nor Escape closes the dialog. */
  busy?: boolean;
  /** True for a dialog whose close button works even while it is busy. */
  closeButtonWhileBusy?: boolean;
  /** Head content before the title and after it, outside the heading itself. */
  headLead?: ReactNode;
  headTrail?: ReactNode;
  /** False for a dialog that Escape must not close. */
  closeOnEscape?: boolean;
  onClose(): void;
  footer?: ReactNode;
  children?: ReactNode;
  className?: string;
  /** Extra classes of the body element, for a dialog that styles its own body. */
  bodyClassName?: string;
}

export function DialogFrame({
  open,
  label,
  title,
  wide = false,
  busy = false,
  closeButtonWhileBusy = false,
  headLead,
  headTrail,
  closeOnEscape = true,
  onClose,
  footer,
  children,
  className,
  bodyClassName,
}: DialogFrameProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const current = useLatest({ busy, closeOnEscape, onClose });

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      const { busy: isBusy, closeOnEscape: escapes, onClose: close } = current.current;
      if (isBusy || !escapes) return;
      event.preventDefault();
      close();
    };
    document.addEventListener('keydown', onKey);
    // Keyboard users start inside the dialog.
    const dialog = dialogRef.current;
    if (dialog && !dialog.contains(document.activeElement)) dialog.focus({ preventScroll: true });
    return () => document.removeEventListener('keydown', onKey);
  }, [current, open]);

  if (!open) return null;

  const closeUnlessBusy = () => {
    if (!current.current.busy) current.current.onClose();
  };

  const classes = ['modal', wide ? 'wide' : '', className ?? ''].filter(Boolean).join(' ');
  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        // Only a press on the backdrop itself: one that starts in the dialog never closes it.
        if (event.target === event.currentTarget && event.button === 0) closeUnlessBusy();
      }}
    >
      <div className={classes} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1} ref={dialogRef}>
        <div className="modal-head">
          {headLead}
          <h2>{title}</h2>
          {headTrail}
          <button
            type="button"
            className="modal-close"
            aria-label={frameTexts.close}
            disabled={busy && !closeButtonWhileBusy}
            onClick={closeButtonWhileBusy ? () => current.current.onClose() : closeUnlessBusy}
          >
            <XIcon size={15} weight="bold" aria-hidden="true" />
          </button>
        </div>
        <div className={bodyClassName ? `modal-body ${bodyClassName} scroll-thin` : 'modal-body scroll-thin'}>{children}</div>
        {footer !== undefined && footer !== null ? <div className="modal-foot">{footer}</div> : null}
      </div>
    </div>,
    document.body,
  );
}
