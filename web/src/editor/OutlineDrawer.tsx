import { useMemo } from 'react';
import { extractOutline } from './outline';
import { editorTexts as tx } from './texts';

export interface OutlineDrawerProps {
  value: string;
  onPick(line: number): void;
}

/** Mounted only while the outline is open, so the headings are computed only then. */
export function OutlineDrawer({ value, onPick }: OutlineDrawerProps) {
  const items = useMemo(() => extractOutline(value), [value]);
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
