export type ViewMode = 'split' | 'preview';

/** The Workspace screen's two view modes, in the order the switch shows them. */
export const viewModes: ReadonlyArray<{ id: ViewMode; label: string }> = [
  { id: 'split', label: '对照' },
  { id: 'preview', label: '预览' },
];
