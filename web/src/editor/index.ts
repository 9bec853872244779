export { EditorPane } from './EditorPane';
export type { EditorPaneProps, JumpRequest } from './EditorPane';
export { createScrollSync } from './scrollSync';
export type { ScrollPosition, ScrollSync } from './scrollSync';
export type { OutlineItem } from './outline';
export { extractOutline } from './outline';
export type { CountState } from './stats';
export { countCharacters, countState, readingMinutes } from './stats';
