// The side panel in which the user talks to the local claude or codex about the open workspace.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getAppConfig, setAppConfig } from '../../common';
import type { AgentKind, AgentSession } from '..';
import { binKey, initialKind, KIND_KEY, presenceOf } from './choice';
import { Composer } from './Composer';
import { ConversationLog } from './ConversationLog';
import { HistoryList } from './HistoryList';
import { MissingBlock } from './MissingBlock';
import { PanelHead } from './PanelHead';
import { KIND_NAMES, PANEL_TEXTS as tx } from './texts';
import { useAgentModels } from './useAgentModels';
import { useAgentProbe } from './useAgentProbe';
import { type Shown, useAgentRun } from './useAgentRun';
import { useComposerFocus } from './useComposerFocus';
import { useFollowLog } from './useFollowLog';
import { useSessionStore } from './useSessionStore';

export interface AgentSeed {
  at: number;
  text: string;
}

export interface AgentPanelProps {
  open: boolean;
  vaultDir: string;
  activeId: string;
  onClose(): void;
  onBeforeRun(): Promise<void>;
  seed: AgentSeed | null;
}

export function AgentPanel({ open, vaultDir, activeId, onClose, onBeforeRun, seed }: AgentPanelProps) {
  const [kind, setKind] = useState<AgentKind>(() => initialKind(getAppConfig));
  const { probes, probed, probing, probe } = useAgentProbe(setKind);
  const tune = useAgentModels(kind);
  const [sessions, updateSessions] = useSessionStore(vaultDir);
  const [current, setCurrent] = useState<Shown>({ claude: null, codex: null });
  const [historyOpen, setHistoryOpen] = useState(false);
  const [draft, setDraft] = useState('');
  const [binInput, setBinInput] = useState('');
  const { model, effort } = tune;
  const run = useAgentRun({
    vaultDir,
    activeId,
    kind,
    model,
    effort,
    sessions,
    current,
    updateSessions,
    setCurrent,
    onBeforeRun,
  });
  const { busy } = run;

  const textArea = useRef<HTMLTextAreaElement>(null);
  const logRef = useRef<HTMLDivElement>(null);
  const { missing, noneFound } = presenceOf(probes, probed, kind);
  const shown = sessions.find((s) => s.key === current[kind]) ?? null;
  const focusComposer = useComposerFocus(textArea, open && !historyOpen && !probing, missing);

  useEffect(() => {
    if (!seed) return;
    setDraft(seed.text);
    focusComposer(true);
  }, [seed, focusComposer]);

  const clearDraft = useCallback(() => setDraft(''), []);
  const send = () => run.send(draft, clearDraft);

  const pickKind = (k: AgentKind) => {
    if (busy || k === kind) return;
    setKind(k);
    setAppConfig(KIND_KEY, k);
    setBinInput('');
    setHistoryOpen(false);
  };

  const openSession = (s: AgentSession) => {
    setKind(s.kind);
    setAppConfig(KIND_KEY, s.kind);
    setCurrent((c) => ({ ...c, [s.kind]: s.key }));
    setHistoryOpen(false);
  };

  const deleteSession = (key: string) => {
    updateSessions((list) => list.filter((s) => s.key !== key));
    setCurrent((c) => ({ claude: c.claude === key ? null : c.claude, codex: c.codex === key ? null : c.codex }));
  };

  const newChat = () => {
    if (busy) return;
    setCurrent((c) => ({ ...c, [kind]: null }));
    setHistoryOpen(false);
  };

  const remember = () => {
    const path = binInput.trim();
    if (!path) return;
    // The probe reads the setting natively, so it waits until the write has landed.
    void setAppConfig(binKey(kind), path).then(probe);
  };

  useFollowLog(logRef, `${shown?.key ?? ''}|${kind}|${open}|${historyOpen}`, open && !historyOpen);

  const placeholder = probing ? tx.placeholderProbing : shown?.cliId ? tx.placeholderResume : tx.placeholderNew(KIND_NAMES[kind]);

  return (
    <aside className={open ? 'agent-side surface' : 'agent-side surface collapsed'} aria-hidden={!open}>
      <PanelHead
        kind={kind}
        busy={busy}
        historyOpen={historyOpen}
        onPickKind={pickKind}
        onToggleHistory={() => setHistoryOpen((h) => !h)}
        onNewChat={newChat}
        onClose={onClose}
      />
      {missing && !historyOpen && (
        <MissingBlock kind={kind} noneFound={noneFound} binInput={binInput} onBinInput={setBinInput} onRemember={remember} />
      )}
      {historyOpen ? (
        <HistoryList sessions={sessions} current={current} kind={kind} onOpen={openSession} onDelete={deleteSession} />
      ) : (
        <ConversationLog logRef={logRef} shown={shown} missing={missing} probing={probing} busy={busy} />
      )}
      {!historyOpen && (
        <Composer
          textArea={textArea}
          kind={kind}
          activeId={activeId}
          draft={draft}
          onDraft={setDraft}
          placeholder={placeholder}
          blocked={missing || probing}
          busy={busy}
          tune={tune}
          onQuickAction={(prompt) => {
            setDraft(prompt);
            focusComposer(false);
          }}
          onSend={send}
          onStop={run.stop}
        />
      )}
    </aside>
  );
}
