// Shown when the chosen tool is not found: how to install it, or where to point to it.
import type { AgentKind } from '..';
import { INSTALL_URLS, PANEL_TEXTS as tx } from './texts';

export interface MissingBlockProps {
  kind: AgentKind;
  noneFound: boolean;
  binInput: string;
  onBinInput(value: string): void;
  onRemember(): void;
}

export function MissingBlock({ kind, noneFound, binInput, onBinInput, onRemember }: MissingBlockProps) {
  return (
    <div className="agent-missing">
      {noneFound ? (
        <>
          <h3 className="agent-missing-head">{tx.noToolHeading}</h3>
          <p>{tx.noToolText}</p>
          <p className="agent-missing-help">{tx.noToolHelp}</p>
          <div className="agent-missing-links">
            <a href={INSTALL_URLS.claude} target="_blank" rel="noreferrer">
              {tx.installClaude}
            </a>
            <a href={INSTALL_URLS.codex} target="_blank" rel="noreferrer">
              {tx.installCodex}
            </a>
          </div>
        </>
      ) : (
        <>
          <p>
            {tx.missingBefore}
            <code>{kind}</code>
            {tx.missingMiddle}
            <code>which {kind}</code>
            {tx.missingAfter}
          </p>
          <p className="agent-missing-help">{tx.missingHelp}</p>
        </>
      )}
      <div className="agent-bin-row">
        <input
          className="input agent-bin-input"
          value={binInput}
          placeholder={tx.binPlaceholder(kind)}
          spellCheck={false}
          onChange={(e) => onBinInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              onRemember();
            }
          }}
        />
        <button type="button" className="btn" onClick={onRemember}>
          {tx.remember}
        </button>
      </div>
    </div>
  );
}
