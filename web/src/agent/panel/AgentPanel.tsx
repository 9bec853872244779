// The side panel in which the user talks to the local claude or codex about the open workspace.
import {
  ClockCounterClockwiseIcon,
  NotePencilIcon,
  PaperclipIcon,
  SparkleIcon,
  TerminalWindowIcon,
  XIcon,
} from '@phosphor-icons/react';
import { useCallback, useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { getAppConfig, setAppConfig, useLatest } from '../../common';
import {
  AGENT_KINDS,
  type AgentKind,
  type AgentProbe,
  type AgentSession,
  createRunIntake,
  listAgentModels,
  type ModelEntry,
  onAgentEvent,
  probeAgents,
  runAgent,
  type RunIntake,
  stopAgent,
} from '..';
import { AgentLog } from './AgentLog';
import { createEventGate } from './eventGate';
import {
  binKey,
  effortFor,
  effortKey,
  initialKind,
  KIND_KEY,
  kindAfterProbe,
  modelChip,
  modelFor,
  modelKey,
  presenceOf,
} from './choice';
import { HistoryList } from './HistoryList';
import { MissingBlock } from './MissingBlock';
import { sendPrompt } from './send';
import { EFFORT_LEVELS, KIND_NAMES, PANEL_TEXTS as tx, QUICK_ACTIONS } from './texts';
import { TunePicker, type TuneItem } from './TunePicker';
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

type Shown = Record<AgentKind, string | null>;

export function AgentPanel({ open, vaultDir, activeId, onClose, onBeforeRun, seed }: AgentPanelProps) {
  const [probes, setProbes] = useState<AgentProbe[]>([]);
  const [probed, setProbed] = useState(false);
  const [probing, setProbing] = useState(true);
  const [kind, setKind] = useState<AgentKind>(() => initialKind(getAppConfig));
  const [sessions, updateSessions] = useSessionStore(vaultDir);
  const [current, setCurrent] = useState<Shown>({ claude: null, codex: null });
  const [historyOpen, setHistoryOpen] = useState(false);
  const [draft, setDraft] = useState('');
  const [busy, setBusy] = useState(false);
  const [binInput, setBinInput] = useState('');
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [configuredModel, setConfiguredModel] = useState<string | null>(null);
  const [model, setModel] = useState('');
  const [effort, setEffort] = useState('');

  const textArea = useRef<HTMLTextAreaElement>(null);
  const logRef = useRef<HTMLDivElement>(null);
  const composing = useRef(false);
  const sending = useRef(false);
  const counter = useRef(0);
  // What the asynchronous send reads when it needs it.
  const live = useLatest({ sessions, current, kind, onBeforeRun });

  const [intake] = useState<RunIntake>(() =>
    createRunIntake({
      changeSession: (key, change) => updateSessions((list) => list.map((s) => (s.key === key ? change(s) : s))),
      turnDone: () => setBusy(false),
    }),
  );

  const [gate] = useState(() => createEventGate(intake));

  const { missing, noneFound } = presenceOf(probes, probed, kind);
  const shown = sessions.find((s) => s.key === current[kind]) ?? null;

  // ---- tools and models

  const probe = useCallback(() => {
    setProbing(true);
    probeAgents()
      .then((list) => {
        setProbes(list);
        setProbed(true);
        setKind((k) => kindAfterProbe(getAppConfig, list, k));
      })
      .catch(() => {})
      .finally(() => setProbing(false));
  }, []);

  useEffect(probe, [probe]);

  useEffect(() => {
    setEffort(effortFor(kind, getAppConfig));
    setModels([]);
    setConfiguredModel(null);
    setModel('');
    let alive = true;
    listAgentModels(kind).then(
      (answer) => {
        if (!alive) return;
        setModels(answer.models);
        setConfiguredModel(answer.current);
        setModel(modelFor(kind, answer.models, getAppConfig));
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [kind]);

  // ---- the run's events and the panel's end

  useEffect(() => {
    let stop: (() => void) | null = null;
    let alive = true;
    onAgentEvent((event) => gate.take(vaultDir, event)).then(
      (unlisten) => {
        if (alive) stop = unlisten;
        else unlisten();
      },
      () => {},
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [gate, vaultDir]);

  useEffect(
    () => () => {
      intake.dispose();
      if (intake.runId) stopAgent(intake.runId).catch(() => {});
    },
    [intake],
  );

  // ---- the composer

  // A focus request waits until the composer can take it: a panel created by a seed mounts with
  // the tool still being probed, and a disabled text area refuses focus.
  const [focusWanted, setFocusWanted] = useState<{ toEnd: boolean } | null>(null);
  const focusComposer = useCallback((toEnd: boolean) => setFocusWanted({ toEnd }), []);
  const composerReady = open && !historyOpen && !probing;

  useEffect(() => {
    if (!focusWanted || !composerReady) return;
    setFocusWanted(null);
    if (missing) return;
    // The next turn of the event loop, so a click that asked for it has finished with the focus.
    setTimeout(() => {
      const el = textArea.current;
      if (!el) return;
      el.focus();
      if (focusWanted.toEnd) {
        el.setSelectionRange(el.value.length, el.value.length);
        el.scrollTop = el.scrollHeight;
      }
    }, 0);
  }, [focusWanted, composerReady, missing]);

  useEffect(() => {
    if (!seed) return;
    setDraft(seed.text);
    focusComposer(true);
  }, [seed, focusComposer]);

  const send = useCallback(() => {
    if (sending.current) return;
    sending.current = true;
    const now = live.current;
    void sendPrompt(
      { draft, busy, dir: vaultDir, kind: now.kind, activeId, model, effort },
      {
        onBeforeRun: () => live.current.onBeforeRun(),
        runAgent,
        intake: gate,
        shownSession: () => {
          const { sessions: list, current: shownKeys, kind: k } = live.current;
          return list.find((s) => s.key === shownKeys[k]) ?? null;
        },
        startSession: (session) => {
          updateSessions((list) => [session, ...list]);
          setCurrent((c) => ({ ...c, [session.kind]: session.key }));
        },
        changeSession: (key, change) => updateSessions((list) => list.map((s) => (s.key === key ? change(s) : s))),
        clearDraft: () => setDraft(''),
        setBusy,
        nextSessionNumber: () => ++counter.current,
        now: Date.now,
      },
    ).finally(() => {
      sending.current = false;
    });
  }, [live, draft, busy, vaultDir, activeId, model, effort, gate, updateSessions]);

  const onComposerKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey) return;
    if (composing.current || e.nativeEvent.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    send();
  };

  const stop = () => {
    if (intake.runId) stopAgent(intake.runId).catch(() => {});
  };

  // ---- tool tabs, history, pickers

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

  const pickModel = (id: string) => {
    setModel(id);
    setAppConfig(modelKey(kind), id);
  };

  const pickEffort = (id: string) => {
    setEffort(id);
    setAppConfig(effortKey(kind), id);
  };

  useFollowLog(logRef, `${shown?.key ?? ''}|${kind}|${open}|${historyOpen}`, open && !historyOpen);

  const name = KIND_NAMES[kind];
  const modelItems: TuneItem[] = [
    { id: '', label: tx.defaultItem, note: configuredModel ? tx.configuredNote(name, configuredModel) : tx.followNote(name) },
    ...models.map((m) => ({ id: m.id, label: m.label, note: m.id })),
  ];
  const effortItems: TuneItem[] = [
    { id: '', label: tx.defaultItem, note: tx.followNote(name) },
    ...EFFORT_LEVELS[kind].map((level) => ({ id: level, label: level })),
  ];
  const chip = modelChip(model, configuredModel);
  const blocked = missing || probing;
  const placeholder = probing ? tx.placeholderProbing : shown?.cliId ? tx.placeholderResume : tx.placeholderNew(name);
  const kindIndex = AGENT_KINDS.indexOf(kind);

  return (
    <aside className={open ? 'agent-side surface' : 'agent-side surface collapsed'} aria-hidden={!open}>
      <div className="pane-head">
        <span className="pane-title">
          <SparkleIcon size={13} weight="fill" />
          {tx.title}
        </span>
        <div
          className="segmented agent-kinds"
          role="tablist"
          aria-label={tx.kindsLabel}
          style={{ '--seg-n': AGENT_KINDS.length, '--seg-i': kindIndex } as CSSProperties}
        >
          {AGENT_KINDS.map((k) => (
            <button
              key={k}
              type="button"
              role="tab"
              aria-selected={k === kind}
              className={k === kind ? 'seg-btn active' : 'seg-btn'}
              disabled={busy}
              onClick={() => pickKind(k)}
            >
              {KIND_NAMES[k]}
            </button>
          ))}
        </div>
        <div className="pane-head-right">
          <button
            type="button"
            className={historyOpen ? 'ghost-btn on' : 'ghost-btn'}
            title={tx.historyTitle}
            aria-pressed={historyOpen}
            onClick={() => setHistoryOpen((h) => !h)}
          >
            <ClockCounterClockwiseIcon size={15} />
          </button>
          <button type="button" className="ghost-btn" title={tx.newChat} disabled={busy} onClick={newChat}>
            <NotePencilIcon size={15} />
          </button>
          <button type="button" className="ghost-btn" title={tx.collapse} onClick={onClose}>
            <XIcon size={15} />
          </button>
        </div>
      </div>

      {missing && !historyOpen && (
        <MissingBlock kind={kind} noneFound={noneFound} binInput={binInput} onBinInput={setBinInput} onRemember={remember} />
      )}

      {historyOpen ? (
        <HistoryList sessions={sessions} current={current} kind={kind} onOpen={openSession} onDelete={deleteSession} />
      ) : (
        <div className="agent-log" ref={logRef}>
          {(!shown || shown.lines.length === 0) &&
            !missing &&
            (probing ? (
              <div className="agent-probing">
                {tx.probing}
                <span className="agent-dots" aria-hidden="true">
                  <i />
                  <i />
                  <i />
                </span>
              </div>
            ) : (
              <div className="agent-empty" aria-hidden="true">
                <TerminalWindowIcon size={56} weight="thin" />
              </div>
            ))}
          {shown && <AgentLog lines={shown.lines} />}
          {busy && (
            <div className="agent-working agent-dots" aria-hidden="true">
              <i />
              <i />
              <i />
            </div>
          )}
        </div>
      )}

      {!historyOpen && (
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
                onClick={() => {
                  setDraft(q.prompt);
                  focusComposer(false);
                }}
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
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={onComposerKey}
            onCompositionStart={() => {
              composing.current = true;
            }}
            onCompositionEnd={() => {
              composing.current = false;
            }}
          />
          <div className="agent-foot">
            <TunePicker
              items={modelItems}
              value={model}
              onPick={pickModel}
              chip={chip ?? tx.modelChip}
              title={tx.modelTitle}
              wide
              inherited={!model}
            />
            <TunePicker
              items={effortItems}
              value={effort}
              onPick={pickEffort}
              chip={effort || tx.effortChip}
              title={tx.effortTitle}
            />
            <span className="agent-foot-gap" />
            {busy ? (
              <button type="button" className="btn agent-stop" title={tx.stop} onClick={stop}>
                {tx.stop}
              </button>
            ) : (
              <button
                type="button"
                className="btn primary agent-send"
                title={tx.sendTitle}
                disabled={!draft.trim() || blocked}
                onClick={send}
              >
                {tx.send}
              </button>
            )}
          </div>
        </div>
      )}
    </aside>
  );
}
