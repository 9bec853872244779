// The Workspace's side of an import: run it, create the draft in the chosen folder, open it and
// say in the status line what came in.
import type { VaultState } from '../vault';
import { importTexts } from './importTexts';
import { importWebPage } from './importWebPage';

export interface ImportHost {
  /** The workspace model as it is now (it changes while images are stored). */
  vault(): VaultState;
  /** File names of the workspace's images. */
  imageNames(): Iterable<string>;
  flashStatus(text: string): void;
}

export async function runImport(
  host: ImportHost,
  url: string,
  parent: string,
  withImages: boolean,
  setProgress: (text: string) => void,
): Promise<void> {
  const result = await importWebPage(url, {
    withImages,
    addImage: (name, dataUri) => host.vault().addImage(name, dataUri),
    taken: new Set(host.imageNames()),
    onProgress: (done, total) => setProgress(importTexts.imageProgress(done, total)),
  });
  const draft = await host.vault().newDraft(result.title || importTexts.untitled, result.markdown, parent);
  if (draft) host.vault().setPrefs({ activeId: draft.id });
  host.flashStatus(importTexts.done(draft?.name ?? result.title, result.saved, result.missed));
}
