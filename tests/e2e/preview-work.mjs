// What the benchmarks of the editor and of the preview both watch in the page.

/**
 * Runs in the page, once: notes when the preview works on the main thread (its pane changing, and
 * the render worker's answers taken in), so that a long frame can be told apart as the preview's.
 * The times land in window.velkPreviewMarks; window.velkPreviewWorkedIn(from, to) reads them.
 * @param {import('puppeteer-core').Page} page
 */
export function notePreviewWork(page) {
  return page.evaluate(() => {
    /** @type {number[]} */
    const marks = [];
    window.velkPreviewMarks = marks;
    const note = () => marks.push(performance.now());
    // Whether the preview worked at some time from `from` to `to` (the marks are in time order).
    window.velkPreviewWorkedIn = (/** @type {number} */ from, /** @type {number} */ to) => {
      for (let i = marks.length - 1; i >= 0 && marks[i] >= from; i--) if (marks[i] <= to) return true;
      return false;
    };
    // The callers run this once the workspace screen, preview pane included, is up.
    new MutationObserver(note).observe(/** @type {HTMLElement} */ (document.querySelector('.preview-side')), {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
    // An accessor of the prototype in every browser.
    const slot = /** @type {Required<PropertyDescriptor>} */ (Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage'));
    Object.defineProperty(Worker.prototype, 'onmessage', {
      configurable: true,
      get() {
        return slot.get.call(this);
      },
      set(handler) {
        slot.set.call(
          this,
          handler &&
            /**
             * @this {Worker}
             * @param {MessageEvent} event
             */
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
