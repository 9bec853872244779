// A short reference card of the Markdown the renderer understands, with hints on writing for an
// Official Account. It holds no state; Escape leaves it open so a stray key does not dismiss it.
import { BookOpenTextIcon } from '@phosphor-icons/react';
import { DialogFrame } from './DialogFrame';
import { guideTexts as tx } from './guideTexts';

export interface MarkdownGuideDialogProps {
  open: boolean;
  onClose(): void;
}

export function MarkdownGuideDialog({ open, onClose }: MarkdownGuideDialogProps) {
  return (
    <DialogFrame
      open={open}
      label={tx.title}
      className="markdown-guide"
      bodyClassName="markdown-guide-body"
      closeOnEscape={false}
      onClose={onClose}
      title={
        <>
          <BookOpenTextIcon size={18} weight="duotone" aria-hidden="true" />
          {tx.title}
        </>
      }
      footer={
        <button type="button" className="btn primary" onClick={onClose}>
          {tx.done}
        </button>
      }
    >
      <p className="form-note">{tx.intro}</p>
      <div className="markdown-guide-grid">
        {tx.examples.map((example) => (
          <div className="markdown-example" key={example.title}>
            <h3>{example.title}</h3>
            <pre>{example.lines.join('\n')}</pre>
          </div>
        ))}
      </div>
      <div className="markdown-guide-tips">
        <h3>{tx.tipsTitle}</h3>
        <ul>
          {tx.tips.map((tip) => (
            <li key={tip}>{tip}</li>
          ))}
        </ul>
      </div>
    </DialogFrame>
  );
}
