import { useMemo } from 'react';
import { extractOutline } from './outline';
import { editorTexts as tx } from './texts';
import { SCAN_AT_ONCE_CHARS, useIdleValue } from '../common';

export interface OutlineDrawerProps {
  value: string;
  onPick(line: number): void;
}

/** Mounted only while the outline is open, so the headings are computed only then. */
export function OutlineDrawer({ value, onPick }: OutlineDrawerProps) {
  // Typing in a long draft lists the headings again when it pauses.
  const listed = useIdleValue(value, () => value.length < SCAN_AT_ONCE_CHARS);
  const items = useMemo(() => extractOutline(listed), [listed]);
  return (
    <nav className="editor-outline scroll-thin" aria-label={tx.outline}>
      {items.length === 0 ? (
        <p className="editor-outline-empty">
          {tx.outlineEmptyBefore}
          <code>{tx.outlineEmptyMark}</code>
          {tx.outlineEmptyAfter}
        </p>
      ) : (
        items.map((item) => (
          <button
            key={item.line}
            type="button"
            className={item.level === 1 ? 'editor-outline-item level-1' : 'editor-outline-item'}
            style={{ paddingLeft: 8 + (item.level - 1) * 14 }}
            onClick={() => onPick(item.line)}
          >
            {item.text}
          </button>
        ))
      )}
    </nav>
  );
}
