import { FolderOpenIcon, WarningCircleIcon } from '@phosphor-icons/react';
import { gateTexts as t } from './texts';

export interface VaultGateProps {
  error: string | null;
  onChoose(): void;
}

/** The card that asks for a workspace folder, shown while none is open. */
export function VaultGate({ error, onChoose }: VaultGateProps) {
  return (
    <div className="vault-gate">
      <div className="vault-gate-card">
        <div className="vault-gate-mark" aria-hidden="true">
          {t.mark}
        </div>
        <h1>{t.heading}</h1>
        {error ? (
          <div className="vault-gate-error" role="alert">
            <WarningCircleIcon size={16} weight="fill" aria-hidden="true" />
            <span>{error}</span>
          </div>
        ) : null}
        <p>{t.intro}</p>
        <pre className="vault-gate-tree">{t.tree}</pre>
        <p>
          {t.agentBefore}
          <code>{t.agentCode}</code>
          {t.agentAfter}
        </p>
        <button type="button" className="vault-gate-btn" onClick={onChoose}>
          <FolderOpenIcon size={18} weight="fill" aria-hidden="true" />
          {t.choose}
        </button>
        <div className="vault-gate-hint">{t.hint}</div>
      </div>
    </div>
  );
}
