// For the type check of the end-to-end scripts (tsconfig.json): what the page's window carries
// beyond the DOM, and the element type of the scripts' queries. The hooks are reached from plain
// JavaScript and typed by the page that offers them, so here they are any.
/* eslint-disable @typescript-eslint/no-explicit-any */

declare global {
  // The web channel, injected by the shell before the page's scripts.
  var qt: any;
  const QWebChannel: any;
  // The renderer's modules, as the scripts put them into the page (renderer-bundle.mjs).
  var __benchRender: any;
  var __articlePatch: any;

  interface Window {
    qt: any;
    // The bridge's page half (src/shell/bootstrap.js).
    __SHELL__: any;
    // The hooks the page offers the tests and benchmarks.
    velkEditor: any;
    velkPreviewMarks: any;
    velkPreviewWorkedIn: any;
    // What the scripts themselves record inside the page.
    velkLongTasks: any;
    velkPreviewChanged: any;
    velkSends: any;
    velkGaps: any;
    velkCalls: any;
    __agentEvents: any;
    __bench: any;
    __benchBytes: any;
    __benchText: any;
    __copyClickAt: any;
    __copyStatus: any;
    __longParses: any;
    __opened: any;
    __reads: any;
    __statusTexts: any;
    __statusTimes: any;
    __updaterCalls: any;
    __vaultChanges: any;
  }

  // The scripts query the page's own elements by class, all of them HTML elements.
  interface ParentNode {
    querySelector<E extends Element = HTMLElement>(selectors: string): E | null;
    querySelectorAll<E extends Element = HTMLElement>(selectors: string): NodeListOf<E>;
  }
}

export {};
