import { lazyPart } from '../common';

export { DialogFrame } from './DialogFrame';
export type { DialogFrameProps } from './DialogFrame';
export { FormMessage, FormSection, Field, ExtLink } from './parts';
export type { FormMessageKind } from './parts';
export { confirmDanger, saveFileAs } from './nativeDialogs';

// Opened rarely, so it comes in a chunk of its own at its first opening.
export const MarkdownGuideDialog = lazyPart(() => import('./MarkdownGuideDialog').then((m) => m.MarkdownGuideDialog));
