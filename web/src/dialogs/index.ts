export { DialogFrame } from './DialogFrame';
export type { DialogFrameProps } from './DialogFrame';
export { FormMessage, FormSection, Field, ExtLink } from './parts';
export type { FormMessageKind } from './parts';
export { MarkdownGuideDialog } from './MarkdownGuideDialog';
