// The one channel through which the editor tells the preview where it is scrolled.

export interface ScrollPosition {
  /** The editor line at the top of the viewport: 0-based line number plus the fraction scrolled past. */
  position: number;
  /** The same measure at the largest scroll offset. */
  endPosition: number;
  atTop: boolean;
  atBottom: boolean;
}

export interface ScrollSync {
  /** The latest position; the same object for the channel's whole life. */
  readonly state: ScrollPosition;
  publish(position: ScrollPosition): void;
  /** Adds a subscriber; gives back the function that removes it. */
  subscribe(callback: () => void): () => void;
}

export function createScrollSync(): ScrollSync {
  const state: ScrollPosition = { position: 0, endPosition: 0, atTop: true, atBottom: false };
  let subscribers: Array<() => void> = [];
  return {
    state,
    publish(p) {
      state.position = p.position;
      state.endPosition = p.endPosition;
      state.atTop = p.atTop;
      state.atBottom = p.atBottom;
      // A copy, so that a subscriber removing itself does not skip the next one.
      for (const cb of subscribers.slice()) cb();
    },
    subscribe(callback) {
      const entry = () => callback();
      subscribers.push(entry);
      return () => {
        subscribers = subscribers.filter((s) => s !== entry);
      };
    },
  };
}
