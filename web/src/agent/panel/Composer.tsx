// The composer: the draft in context, the quick actions, the text area and the foot with the
// model and effort pickers and the send or stop button.
import { PaperclipIcon } from '@phosphor-icons/react';
import { useRef, type KeyboardEvent, type RefObject } from 'react';
import type { AgentKind } from '..';
import { modelChip } from './choice';
import { EFFORT_LEVELS, KIND_NAMES, PANEL_TEXTS as tx, QUICK_ACTIONS } from './texts';
import { TunePicker, type TuneItem } from './TunePicker';
import type { AgentModelsState } from './useAgentModels';

export interface ComposerProps {
  textArea: RefObject<HTMLTextAreaElement | null>;
  kind: AgentKind;
  activeId: string;
  draft: string;
  onDraft(text: string): void;
  placeholder: string;
  /** The tool is missing or being probed. */
  blocked: boolean;
  busy: boolean;
  tune: AgentModelsState;
  onQuickAction(prompt: string): void;
  onSend(): void;
  onStop(): void;
}

function tuneItems(kind: AgentKind, tune: AgentModelsState): { models: TuneItem[]; efforts: TuneItem[] } {
  const name = KIND_NAMES[kind];
  const { configuredModel } = tune;
  return {
    models: [
      { id: '', label: tx.defaultItem, note: configuredModel ? tx.configuredNote(name, configuredModel) : tx.followNote(name) },
      ...tune.models.map((m) => ({ id: m.id, label: m.label, note: m.id })),
    ],
    efforts: [
      { id: '', label: tx.defaultItem, note: tx.followNote(name) },
      ...EFFORT_LEVELS[kind].map((level) => ({ id: level, label: level })),
    ],
  };
}

export function Composer(props: ComposerProps) {
  const { textArea, kind, activeId, draft, onDraft, placeholder, blocked, busy, tune } = props;
  const composing = useRef(false);
  const items = tuneItems(kind, tune);

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey) return;
    if (composing.current || e.nativeEvent.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    props.onSend();
  };

  return (
    <div className="agent-composer">
      {activeId && (
        <div className="agent-context" title={tx.contextTitle(activeId)}>
          <PaperclipIcon size={12} />
          <span className="agent-context-id">{activeId}</span>
        </div>
      )}
      <div className="agent-quick-actions" aria-label={tx.quickLabel}>
        {QUICK_ACTIONS.map((q) => (
          <button
            key={q.label}
            type="button"
            className="agent-quick"
            disabled={blocked || busy}
            onClick={() => props.onQuickAction(q.prompt)}
          >
            {q.label}
          </button>
        ))}
      </div>
      <textarea
        ref={textArea}
        className="agent-input"
        rows={3}
        value={draft}
        placeholder={placeholder}
        disabled={blocked}
        onChange={(e) => onDraft(e.target.value)}
        onKeyDown={onKey}
        onCompositionStart={() => {
          composing.current = true;
        }}
        onCompositionEnd={() => {
          composing.current = false;
        }}
      />
      <div className="agent-foot">
        <TunePicker
          items={items.models}
          value={tune.model}
          onPick={tune.pickModel}
          chip={modelChip(tune.model, tune.configuredModel) ?? tx.modelChip}
          title={tx.modelTitle}
          wide
          inherited={!tune.model}
        />
        <TunePicker
          items={items.efforts}
          value={tune.effort}
          onPick={tune.pickEffort}
          chip={tune.effort || tx.effortChip}
          title={tx.effortTitle}
        />
        <span className="agent-foot-gap" />
        {busy ? (
          <button type="button" className="btn agent-stop" title={tx.stop} onClick={props.onStop}>
            {tx.stop}
          </button>
        ) : (
          <button
            type="button"
            className="btn primary agent-send"
            title={tx.sendTitle}
            disabled={!draft.trim() || blocked}
            onClick={props.onSend}
          >
            {tx.send}
          </button>
        )}
      </div>
    </div>
  );
}
