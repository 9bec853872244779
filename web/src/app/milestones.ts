// Named moments of the page's start, kept as performance marks for the start-up benchmark to read.
// Each is marked once per page, at its first occurrence.
export type Milestone = 'velk:settings-read' | 'velk:workspace-committed';

export function markMilestone(name: Milestone): void {
  if (typeof performance === 'undefined' || typeof performance.mark !== 'function') return;
  if (performance.getEntriesByName(name, 'mark').length === 0) performance.mark(name);
}
