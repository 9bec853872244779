// Inputs the renderer takes from the workspace. The workspace model keeps these records; they are
// declared here, below it, so the renderer needs nothing of the model.

/** Workspace image path ("/" separators) → data URI: the workspace model's own map. */
export type VaultImages = Record<string, string>;

/** Image name (path or bare file name) → data URI, as the renderer looks images up. */
export type RenderImages = Record<string, string>;

/** Per-workspace switches that change the rendered article (from the workspace preferences). */
export interface RenderOptions {
  /** Outside links become numbered footnotes. */
  linkFootnotes: boolean;
}
