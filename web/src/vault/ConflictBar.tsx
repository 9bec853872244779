import { WarningCircleIcon } from '@phosphor-icons/react';
import { conflictTexts as t } from './texts';
import type { Draft, DraftConflict } from './types';

export interface ConflictBarProps {
  conflicts: Record<string, DraftConflict>;
  drafts: Draft[];
  onTakeDisk(id: string): void;
  onKeepMine(id: string): void;
}

/** One row per draft whose unsaved text met a newer file on disk, with the two ways out. */
export function ConflictBar({ conflicts, drafts, onTakeDisk, onKeepMine }: ConflictBarProps) {
  const rows = Object.values(conflicts);
  if (rows.length === 0) return null;
  return (
    <div className="conflict-bar" role="alert">
      {rows.map(({ id }) => {
        const name = drafts.find((d) => d.id === id)?.name ?? id;
        return (
          <div className="conflict-row" key={id}>
            <WarningCircleIcon className="conflict-icon" size={16} weight="fill" aria-hidden="true" />
            <span className="conflict-text">
              {t.before}
              <strong>{name}</strong>
              {t.after}
            </span>
            <span className="conflict-actions">
              <button type="button" className="btn primary" onClick={() => onKeepMine(id)}>
                {t.keepMine}
              </button>
              <button type="button" className="btn" onClick={() => onTakeDisk(id)}>
                {t.takeDisk}
              </button>
            </span>
          </div>
        );
      })}
    </div>
  );
}
