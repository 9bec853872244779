// The frame's shared pieces: footer messages, sections, fields and the external link.
import type { ReactNode } from 'react';
import { ArrowSquareOutIcon, CheckCircleIcon } from '@phosphor-icons/react';

export type FormMessageKind = 'error' | 'caution' | 'ok' | 'progress';

/** One footer message on the left of the buttons. */
export function FormMessage({ kind, children }: { kind: FormMessageKind; children: ReactNode }) {
  return (
    <div className={`form-${kind}`} role={kind === 'error' ? 'alert' : 'status'}>
      {kind === 'ok' ? <CheckCircleIcon size={14} weight="fill" aria-hidden="true" /> : null}
      <span>{children}</span>
    </div>
  );
}

export function FormSection({ label, children }: { label?: ReactNode; children: ReactNode }) {
  return (
    <section className="form-section">
      {label ? <div className="form-section-label">{label}</div> : null}
      {children}
    </section>
  );
}

/** A captioned row: the caption on the left, the control taking the rest. */
export function Field({ label, children, htmlFor }: { label: ReactNode; children: ReactNode; htmlFor?: string }) {
  return (
    <label className="field" htmlFor={htmlFor}>
      <span className="field-label">{label}</span>
      {children}
    </label>
  );
}

/** An inline link to a web page; the page's link interception opens it in the system browser. */
export function ExtLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a className="ext-link" href={href} target="_blank" rel="noreferrer noopener">
      {children}
      <ArrowSquareOutIcon size={11} weight="bold" aria-hidden="true" />
    </a>
  );
}
