// Inputs the renderer takes from the workspace. The workspace model owns these records; the
// renderer only needs this much of them.

/** Workspace image path ("/" separators) → data URI: the workspace model's own map. */
export type { VaultImages } from '../vault/types';

/** Image name (path or bare file name) → data URI, as the renderer looks images up. */
export type RenderImages = Record<string, string>;

/** Per-workspace switches that change the rendered article (from the workspace preferences). */
export interface RenderOptions {
  /** Outside links become numbered footnotes. */
  linkFootnotes: boolean;
}
