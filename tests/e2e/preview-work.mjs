// What the benchmarks of the editor and of the preview both watch in the page.

/**
 * Runs in the page, once: notes when the preview works on the main thread (its pane changing, and
 * the render worker's answers taken in), so that a long frame can be told apart as the preview's.
 * The times land in window.velkPreviewMarks; window.velkPreviewWorkedIn(from, to) reads them.
 */
export function notePreviewWork(page) {
  return page.evaluate(() => {
    const marks = [];
    window.velkPreviewMarks = marks;
    const note = () => marks.push(performance.now());
    // Whether the preview worked at some time from `from` to `to` (the marks are in time order).
    window.velkPreviewWorkedIn = (from, to) => {
      for (let i = marks.length - 1; i >= 0 && marks[i] >= from; i--) if (marks[i] <= to) return true;
      return false;
    };
    new MutationObserver(note).observe(document.querySelector('.preview-side'), {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
    const slot = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
    Object.defineProperty(Worker.prototype, 'onmessage', {
      configurable: true,
      get() {
        return slot.get.call(this);
      },
      set(handler) {
        slot.set.call(
          this,
          handler &&
            function (event) {
              note();
              try {
                return handler.call(this, event);
              } finally {
                note();
              }
            },
        );
      },
    });
  });
}
