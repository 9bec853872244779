import { Fragment, useEffect, useRef, useState, type ComponentType } from 'react';
import type { EditorView } from '@codemirror/view';
import { undo } from '@codemirror/commands';
import {
  ArrowCounterClockwiseIcon,
  CodeBlockIcon,
  CodeIcon,
  LinkIcon,
  ListBulletsIcon,
  ListChecksIcon,
  MinusIcon,
  QuotesIcon,
  TableIcon,
  TextBIcon,
  TextHFourIcon,
  TextHIcon,
  TextHOneIcon,
  TextHThreeIcon,
  TextHTwoIcon,
  TextItalicIcon,
  type IconProps,
} from '@phosphor-icons/react';
import { fenceText, headingPrefixes, hrText, insertAtCursor, insertTable, prefixLine, wrapSelection } from './commands';
import { editorTexts as tx } from './texts';

type Command = (view: EditorView) => boolean;

interface Tool {
  id: string;
  title: string;
  Icon: ComponentType<IconProps>;
  run: Command;
  /** A divider follows this control. */
  divider?: boolean;
}

const tools: Tool[] = [
  { id: 'bold', title: tx.bold, Icon: TextBIcon, run: wrapSelection('**', '**') },
  { id: 'italic', title: tx.italic, Icon: TextItalicIcon, run: wrapSelection('*', '*') },
  { id: 'code', title: tx.code, Icon: CodeIcon, run: wrapSelection('`', '`'), divider: true },
  { id: 'quote', title: tx.quote, Icon: QuotesIcon, run: prefixLine('> ') },
  { id: 'list', title: tx.list, Icon: ListBulletsIcon, run: prefixLine('- ') },
  { id: 'task', title: tx.task, Icon: ListChecksIcon, run: prefixLine('- [ ] '), divider: true },
  { id: 'fence', title: tx.fence, Icon: CodeBlockIcon, run: insertAtCursor(fenceText) },
  { id: 'table', title: tx.table, Icon: TableIcon, run: insertTable },
  { id: 'link', title: tx.link, Icon: LinkIcon, run: wrapSelection('[', '](https://)') },
  { id: 'hr', title: tx.hr, Icon: MinusIcon, run: insertAtCursor(hrText), divider: true },
  { id: 'undo', title: tx.undo, Icon: ArrowCounterClockwiseIcon, run: undo },
];

const headingIcons = [TextHOneIcon, TextHTwoIcon, TextHThreeIcon, TextHFourIcon];

export interface EditorToolbarProps {
  /** Runs a command on the editor and gives it the focus. */
  onCommand(command: Command): void;
}

export function EditorToolbar({ onCommand }: EditorToolbarProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const wrapRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menuOpen) return;
    const onPointer = (e: MouseEvent) => {
      if (!wrapRef.current?.contains(e.target as Node)) setMenuOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [menuOpen]);

  return (
    <div className="editor-toolbar" role="toolbar" aria-label={tx.toolbarLabel}>
      <div className="editor-menu-wrap" ref={wrapRef}>
        <button
          type="button"
          className={menuOpen ? 'editor-tool on' : 'editor-tool'}
          title={tx.headingTitle}
          aria-label={tx.headingTitle}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <TextHIcon size={16} weight="bold" />
        </button>
        {menuOpen && (
          <div className="popover editor-heading-menu" role="menu" aria-label={tx.headingMenu}>
            {tx.headings.map((label, i) => {
              const Icon = headingIcons[i];
              return (
                <button
                  key={label}
                  type="button"
                  role="menuitem"
                  className="menu-item"
                  onClick={() => {
                    setMenuOpen(false);
                    onCommand(prefixLine(headingPrefixes[i]));
                  }}
                >
                  <Icon className="menu-icon" size={15} weight="bold" />
                  {label}
                </button>
              );
            })}
          </div>
        )}
      </div>
      {tools.map(({ id, title, Icon, run, divider }) => (
        <Fragment key={id}>
          <button
            type="button"
            className="editor-tool"
            data-tool={id}
            title={title}
            aria-label={title}
            onClick={() => onCommand(run)}
          >
            <Icon size={16} weight="bold" />
          </button>
          {divider && <span className="editor-tool-divider" aria-hidden="true" />}
        </Fragment>
      ))}
    </div>
  );
}
