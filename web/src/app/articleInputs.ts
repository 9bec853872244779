// What the article is rendered from, worked out once per render of the screen from the workspace
// model: the active draft's text, the theme, the image map, the density and the options. The
// preview, the copy, the long image and the publish dialog all take these same inputs.
import { useMemo } from 'react';
import {
  densityName,
  densityScale,
  renderArticle,
  renderImagesFrom,
  type DensityScale,
  type RenderImages,
  type RenderOptions,
  type RenderResult,
  type Theme,
  type VaultImages,
} from '../render';
import { themeInUse, useCustomThemes } from '../themes';
import { activeDraftOf, baseName, type Draft, type VaultState } from '../vault';

export interface ArticleInputs {
  /** The active draft's text as the editor has it. */
  text: string;
  theme: Theme;
  images: RenderImages;
  scale: DensityScale;
  options: RenderOptions;
}

export interface WorkspaceArticle {
  active: Draft | null;
  activeId: string;
  inputs: ArticleInputs;
  density: string;
  linkFootnotes: boolean;
  customThemes: ReturnType<typeof useCustomThemes>;
  imageNames: string[];
}

/** File names of the workspace's images, each once, in the order of the images map. */
export function imageNamesOf(images: VaultImages): string[] {
  const seen = new Set<string>();
  for (const path of Object.keys(images)) seen.add(baseName(path));
  return [...seen];
}

export function useWorkspaceArticle(vault: VaultState): WorkspaceArticle {
  const active = activeDraftOf(vault.drafts, vault.prefs);
  const text = active?.content ?? '';
  const images = useMemo(() => renderImagesFrom(vault.images), [vault.images]);
  const imageNames = useMemo(() => imageNamesOf(vault.images), [vault.images]);
  const customThemes = useCustomThemes();
  const theme = themeInUse(customThemes, vault.prefs.themeId);
  const scale = densityScale(vault.prefs.densityId);
  const linkFootnotes = vault.prefs.linkFootnotes === true;
  const options = useMemo<RenderOptions>(() => ({ linkFootnotes }), [linkFootnotes]);
  const inputs = useMemo(() => ({ text, theme, images, scale, options }), [text, theme, images, scale, options]);
  return {
    active,
    activeId: active?.id ?? '',
    inputs,
    density: densityName(vault.prefs.densityId),
    linkFootnotes,
    customThemes,
    imageNames,
  };
}

/** The article rendered on the page from `inputs`. */
export function renderInputs({ text, theme, images, scale, options }: ArticleInputs): RenderResult {
  return renderArticle(text, theme, images, scale, options);
}
