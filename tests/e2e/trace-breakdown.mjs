// What a main-thread task of the page spent its time on, from a trace of the DevTools protocol's
// Tracing domain: the engine's own work by kind (style, layout, paint, parsing HTML), a layout that
// script forced by reading a layout property after a write apart from one the frame ran, and
// script by the functions the samples found running.

/** The trace categories the breakdown reads. */
export const TRACE_CATEGORIES = [
  'toplevel',
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.stack',
  'v8.execute',
  'disabled-by-default-v8.cpu_profiler',
  'blink.user_timing',
];

/** @typedef {{ name: string, ph: string, ts: number, dur?: number, pid: number, tid: number, args?: any, id?: string }} TraceEvent */

const TASKS = new Set(['ThreadControllerImpl::RunTask', 'RunTask']);
/** Engine work named by its event; the rest of a task's time is script or overhead. */
const KINDS = new Map([
  ['UpdateLayoutTree', 'style'],
  ['RecalculateStyles', 'style'],
  ['Layout', 'layout'],
  ['PrePaint', 'paint'],
  ['Paint', 'paint'],
  ['Layerize', 'paint'],
  ['UpdateLayer', 'paint'],
  ['UpdateLayerTree', 'paint'],
  ['ParseHTML', 'parse HTML'],
  ['HitTest', 'hit test'],
  ['MajorGC', 'gc'],
  ['MinorGC', 'gc'],
  ['V8.GCScavenger', 'gc'],
  ['V8.GCFinalizeMC', 'gc'],
]);

/** The page's main thread: the renderer thread that ran the most script. */
function mainThread(/** @type {TraceEvent[]} */ events) {
  /** @type {Map<string, number>} */
  const names = new Map();
  for (const e of events)
    if (e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain') names.set(`${e.pid}:${e.tid}`, 0);
  for (const e of events) {
    const k = `${e.pid}:${e.tid}`;
    if (names.has(k) && e.name === 'FunctionCall' && e.dur) names.set(k, (names.get(k) ?? 0) + e.dur);
  }
  let best = '';
  for (const [k, v] of names) if (!best || v > (names.get(best) ?? 0)) best = k;
  return best;
}

/** Complete events of a thread, begin/end pairs joined into them, sorted by start. */
function completeEvents(/** @type {TraceEvent[]} */ events, /** @type {string} */ thread) {
  /** @type {TraceEvent[]} */
  const out = [];
  /** @type {TraceEvent[]} */
  const open = [];
  for (const e of events) {
    if (`${e.pid}:${e.tid}` !== thread) continue;
    if (e.ph === 'X') out.push(e);
    else if (e.ph === 'B') open.push(e);
    else if (e.ph === 'E') {
      const b = open.pop();
      if (b) out.push({ ...b, ph: 'X', dur: e.ts - b.ts, args: { ...b.args, end: e.args } });
    }
  }
  return out.sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
}

/** Self time of script by function in [from, to) (µs), from the trace's profile chunks. */
function scriptByFunction(
  /** @type {TraceEvent[]} */ events,
  /** @type {string} */ thread,
  /** @type {number} */ from,
  /** @type {number} */ to,
) {
  /** @type {Map<string, { start: number, nodes: Map<number, any>, samples: number[], deltas: number[] }>} */
  const profiles = new Map();
  for (const e of events) {
    if (`${e.pid}:${e.tid}` !== thread && e.name !== 'ProfileChunk') continue;
    if (e.name === 'Profile' && e.id)
      profiles.set(e.id, { start: e.args.data.startTime, nodes: new Map(), samples: [], deltas: [] });
  }
  for (const e of events) {
    if (e.name !== 'ProfileChunk' || !e.id) continue;
    const p = profiles.get(e.id);
    if (!p) continue;
    const d = e.args.data;
    for (const n of d.cpuProfile?.nodes ?? []) p.nodes.set(n.id, n);
    p.samples.push(...(d.cpuProfile?.samples ?? []));
    p.deltas.push(...(d.timeDeltas ?? []));
  }
  /** @type {Map<string, number>} */
  const self = new Map();
  for (const p of profiles.values()) {
    let t = p.start;
    for (let i = 0; i < p.samples.length; i++) {
      t += p.deltas[i] ?? 0;
      const next = t + (p.deltas[i + 1] ?? 0);
      if (t < from || t >= to) continue;
      const node = p.nodes.get(p.samples[i]);
      const f = node?.callFrame;
      if (!f) continue;
      const file = (f.url ?? '').split('/').pop();
      const key = `${f.functionName || '(anonymous)'}${file ? ` ${file}:${f.lineNumber + 1}` : ''}`;
      self.set(key, (self.get(key) ?? 0) + (next - t));
    }
  }
  return [...self].sort((a, b) => b[1] - a[1]);
}

/** The top frame of a forced layout's or style's script stack, when script forced it. */
function forcedBy(/** @type {TraceEvent} */ e) {
  const stack = e.args?.beginData?.stackTrace ?? e.args?.data?.stackTrace;
  if (!stack?.length) return null;
  const f = stack[0];
  return `${f.functionName || '(anonymous)'} ${(f.url ?? '').split('/').pop()}:${f.lineNumber}`;
}

/**
 * The breakdown of the longest task of the page's main thread in the trace: its length and, in
 * ms, the self time of each kind of work and of the events that took longest, forced layouts and style by the function that forced
 * them, and the script functions that ran longest.
 * @param {{ traceEvents?: TraceEvent[] } | TraceEvent[]} trace
 */
export function longestTaskBreakdown(trace, topFunctions = 8) {
  const events = Array.isArray(trace) ? trace : (trace.traceEvents ?? []);
  const thread = mainThread(events);
  const list = completeEvents(events, thread);
  let task = null;
  for (const e of list) if (TASKS.has(e.name) && (!task || (e.dur ?? 0) > (task.dur ?? 0))) task = e;
  if (!task) return null;
  const end = task.ts + (task.dur ?? 0);
  /** @type {Map<string, number>} */
  const kinds = new Map();
  /** @type {Map<string, number>} */
  const forced = new Map();
  /** @type {Map<string, number>} */
  const named = new Map();
  // Self time: each event's length less that of the events directly inside it.
  /** @type {{ e: TraceEvent, end: number, child: number, kind: string }[]} */
  const stack = [];
  const close = (/** @type {number} */ until) => {
    while (stack.length && stack[stack.length - 1].end <= until) {
      const top = /** @type {NonNullable<ReturnType<typeof stack.pop>>} */ (stack.pop());
      const selfTime = (top.e.dur ?? 0) - top.child;
      kinds.set(top.kind, (kinds.get(top.kind) ?? 0) + selfTime);
      named.set(top.e.name, (named.get(top.e.name) ?? 0) + selfTime);
      if (stack.length) stack[stack.length - 1].child += top.e.dur ?? 0;
    }
  };
  for (const e of list) {
    if (e.ts < task.ts || e.ts >= end || !e.dur) continue;
    close(e.ts);
    const inner = stack.length ? stack[stack.length - 1].kind : 'other';
    let kind =
      KINDS.get(e.name) ??
      (e.name === 'FunctionCall' || e.name === 'EvaluateScript' || e.name === 'V8.Execute' ? 'script' : inner);
    const by = (kind === 'layout' || kind === 'style') && stack.some((s) => s.kind === 'script') ? forcedBy(e) : null;
    if (by) {
      kind = `forced ${kind}`;
      forced.set(`${kind} by ${by}`, (forced.get(`${kind} by ${by}`) ?? 0) + e.dur);
    }
    stack.push({ e, end: e.ts + e.dur, child: 0, kind });
  }
  close(Infinity);
  const msOf = (/** @type {number} */ us) => Math.round(us / 1000);
  return {
    ms: msOf(task.dur ?? 0),
    kinds: [...kinds]
      .filter(([, v]) => v >= 1000)
      .sort((a, b) => b[1] - a[1])
      .map(([k, v]) => [k, msOf(v)]),
    events: [...named]
      .sort((a, b) => b[1] - a[1])
      .slice(0, topFunctions)
      .map(([k, v]) => [k, msOf(v)]),
    forced: [...forced].sort((a, b) => b[1] - a[1]).map(([k, v]) => [k, msOf(v)]),
    script: scriptByFunction(events, thread, task.ts, end)
      .slice(0, topFunctions)
      .map(([k, v]) => [k, msOf(v)]),
  };
}
