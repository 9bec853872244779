import { useMemo } from 'react';
import { ListDashesIcon } from '@phosphor-icons/react';
import { draftPathSegments } from './draftPath';
import { countCharacters, countState, knownCharacterCount, readingMinutes } from './stats';
import { editorTexts as tx } from './texts';
import { SCAN_AT_ONCE_CHARS, useIdleValue } from '../common';

export interface EditorHeadProps {
  draftId: string;
  value: string;
  saving: boolean;
  outlineOpen: boolean;
  onToggleOutline(): void;
}

const countClass = { normal: 'pane-stat count', warn: 'pane-stat count count-warn', over: 'pane-stat count count-over' };
const countTitle = { normal: undefined, warn: tx.countWarn, over: tx.countOver };

export function EditorHead({ draftId, value, saving, outlineOpen, onToggleOutline }: EditorHeadProps) {
  const segments = useMemo(() => draftPathSegments(draftId), [draftId]);
  // Another draft is counted at once, and a text whose count the editor carried along; other typing
  // in a long draft is counted when it pauses.
  const live = useMemo(() => ({ draftId, value }), [draftId, value]);
  const counted = useIdleValue(
    live,
    (held) => held.draftId !== draftId || value.length < SCAN_AT_ONCE_CHARS || knownCharacterCount(value) !== undefined,
  );
  const stats = useMemo(() => {
    const n = countCharacters(counted.value);
    return { n, state: countState(n), minutes: readingMinutes(n) };
  }, [counted.value]);

  return (
    <header className="pane-head editor-head">
      <div className="pane-path" title={draftId}>
        {segments.map((seg, i) => (
          <span key={i} className={i === segments.length - 1 ? 'seg last' : 'seg'}>
            {seg}
          </span>
        ))}
        {saving && <span className="pane-saving">{tx.saving}</span>}
      </div>
      <div className="pane-head-right">
        <button
          type="button"
          className={outlineOpen ? 'editor-outline-toggle on' : 'editor-outline-toggle'}
          title={tx.outline}
          aria-pressed={outlineOpen}
          onClick={onToggleOutline}
        >
          <ListDashesIcon size={14} weight="bold" />
          {tx.outline}
        </button>
        <span className={countClass[stats.state]} title={countTitle[stats.state]}>
          {stats.n}
          {tx.charsSuffix}
        </span>
        <span className="pane-stat" title={tx.readingTitle}>
          {tx.readingPrefix}
          {stats.minutes}
          {tx.readingSuffix}
        </span>
      </div>
    </header>
  );
}
