// The page's seam for tests and benchmarks that drive the real window: the live editor view, and
// a bare editor with the same setup and nothing around it (the floor the editor's figures are
// measured against). Tests use this instead of reaching into the editor library's DOM internals.
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { editorSetup } from './setup';

export interface EditorPageHook {
  /** The Workspace editor's view, or null while none is mounted. */
  view(): EditorView | null;
  /** Mounts an editor with the Workspace editor's setup over the whole window; returns its view. */
  mountBare(text: string): EditorView;
  /** Removes the bare editor, if any. */
  unmountBare(): void;
}

declare global {
  interface Window {
    velkEditor?: EditorPageHook;
  }
}

let current: EditorView | null = null;
let bare: EditorView | null = null;

function unmountBare(): void {
  if (!bare) return;
  const host = bare.dom.parentElement;
  bare.destroy();
  host?.remove();
  bare = null;
}

function mountBare(text: string): EditorView {
  unmountBare();
  const host = document.createElement('div');
  host.className = 'editor-host';
  host.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:flex;background:var(--bg,#fff)';
  document.body.appendChild(host);
  const setup = editorSetup({ onUserChange: () => {}, onDocChange: () => {}, imageNames: () => [] });
  bare = new EditorView({ parent: host, state: EditorState.create({ doc: text, extensions: setup.extensions }) });
  return bare;
}

/** Called by the editor pane with its view on mount, and with null on unmount. */
export function publishEditorView(view: EditorView | null): void {
  current = view;
  if (typeof window !== 'undefined' && !window.velkEditor) window.velkEditor = { view: () => current, mountBare, unmountBare };
}
