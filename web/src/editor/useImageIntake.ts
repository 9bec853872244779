// Images pasted or dropped into the editor: stored one batch at a time under free names, with a
// reference to each put at the cursor.
import { useCallback, useEffect, useRef } from 'react';
import type { EditorView } from '@codemirror/view';
import { compressImageFiles } from '../common';
import { insertAtCursor } from './commands';
import { droppedImageFiles, imageReferences, pastedImageFiles } from './imageInput';

export interface ImageIntakeProps {
  imageNames: readonly string[];
  onAddImage(name: string, dataUrl: string): unknown;
}

const lower = (s: string) => s.toLowerCase();

/** The intake for the editor in `viewRef`: `takeImages` stores files, `listen` hooks up a view. */
export function useImageIntake(
  viewRef: { readonly current: EditorView | null },
  latest: { readonly current: ImageIntakeProps },
  imageNames: readonly string[],
) {
  /** Names handed to onAddImage that may not have reached imageNames yet. */
  const pendingNames = useRef(new Set<string>());
  const intakeQueue = useRef<Promise<void>>(Promise.resolve());

  const takeImages = useCallback(
    (files: File[]) => {
      // One batch at a time, so that a batch sees the names the one before it chose.
      intakeQueue.current = intakeQueue.current.then(async () => {
        const taken = [...latest.current.imageNames, ...pendingNames.current];
        const { names } = await compressImageFiles(
          files,
          (name, dataUrl) => {
            pendingNames.current.add(name);
            return latest.current.onAddImage(name, dataUrl);
          },
          taken,
        );
        const view = viewRef.current;
        if (view && names.length) insertAtCursor(imageReferences(names))(view);
      });
    },
    [viewRef, latest],
  );

  useEffect(() => {
    const pending = pendingNames.current;
    if (!pending.size) return;
    const have = new Set(imageNames.map(lower));
    for (const name of pending) if (have.has(lower(name))) pending.delete(name);
  }, [imageNames]);

  return takeImages;
}

/** Listens for pasted and dropped images on `view`; the returned function stops it. */
export function listenForImages(view: EditorView, takeImages: (files: File[]) => void): () => void {
  const onPaste = (e: ClipboardEvent) => {
    const files = pastedImageFiles(e.clipboardData);
    if (!files.length) return;
    e.preventDefault();
    e.stopPropagation();
    takeImages(files);
  };
  const onDrop = (e: DragEvent) => {
    const files = droppedImageFiles(e.dataTransfer);
    if (!files.length) return;
    e.preventDefault();
    e.stopPropagation();
    takeImages(files);
  };
  const onDragOver = (e: DragEvent) => e.preventDefault();
  // Capture on the editor's root: ahead of the editor's own handlers, gutter included.
  view.dom.addEventListener('paste', onPaste, true);
  view.dom.addEventListener('drop', onDrop, true);
  view.dom.addEventListener('dragover', onDragOver, true);
  return () => {
    view.dom.removeEventListener('paste', onPaste, true);
    view.dom.removeEventListener('drop', onDrop, true);
    view.dom.removeEventListener('dragover', onDragOver, true);
  };
}
