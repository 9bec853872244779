// The editor's look. Colours are the page stylesheet's variables, so both appearances follow it.
import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags as t } from '@lezer/highlight';

const raised = {
  background: 'var(--surface-2)',
  fontFamily: 'var(--sans)',
  fontSize: '12px',
  color: 'var(--text-1)',
};

export const editorTheme = EditorView.theme({
  '&': { height: '100%', fontSize: '13.5px', color: 'var(--text-1)', background: 'transparent' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: 'var(--mono)', lineHeight: '1.8' },
  '.cm-content': { padding: '18px 24px 28px 20px', caretColor: 'var(--accent)' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--accent)' },
  '.cm-line': { padding: '0 4px' },
  '.cm-gutters': {
    background: 'transparent',
    border: 'none',
    color: 'var(--text-3)',
    fontSize: '12px',
    userSelect: 'none',
  },
  '.cm-lineNumbers .cm-gutterElement': { padding: '0 14px' },
  '.cm-tooltip': { ...raised, border: '1px solid var(--line)', borderRadius: 'var(--r-sm)', boxShadow: 'var(--shadow-3)' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul': { fontFamily: 'var(--sans)' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li': { padding: '3px 8px' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]': {
    background: 'var(--accent-soft)',
    color: 'var(--accent-hi)',
  },
  '.cm-panels': { ...raised, borderColor: 'var(--line)' },
  '.cm-panels.cm-panels-bottom': { borderTop: '1px solid var(--line)' },
  '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--line)' },
  '.cm-panel.cm-search input, .cm-panel.cm-search button, .cm-panel.cm-search label': {
    fontFamily: 'var(--sans)',
    fontSize: '12px',
  },
  // The library's own buttons and fields are drawn for a light page; these follow the appearance.
  '.cm-button': {
    backgroundImage: 'none',
    background: 'var(--surface-3)',
    border: '1px solid var(--line-strong)',
    borderRadius: 'var(--r-xs)',
    color: 'var(--text-1)',
  },
  '.cm-button:active': { backgroundImage: 'none', background: 'var(--sunken-strong)' },
  '.cm-textfield': {
    background: 'var(--surface-2)',
    border: '1px solid var(--line-strong)',
    borderRadius: 'var(--r-xs)',
    color: 'var(--text-1)',
  },
  '.cm-panel button[name=close]': { color: 'var(--text-2)' },
  '.cm-searchMatch': { background: 'var(--accent-softer)', outline: '1px solid var(--accent-ring)' },
  '.cm-searchMatch.cm-searchMatch-selected': { background: 'var(--accent-soft)' },
});

const fn = t.function;

export const editorHighlight = HighlightStyle.define([
  { tag: t.heading1, fontWeight: 'bold', fontSize: '1.2em', color: 'var(--text-1)' },
  { tag: t.heading2, fontWeight: 'bold', fontSize: '1.1em', color: 'var(--text-1)' },
  { tag: [t.heading3, t.heading4, t.heading5, t.heading6], fontWeight: 'bold', color: 'var(--text-1)' },
  { tag: t.strong, fontWeight: 'bold', color: 'var(--text-1)' },
  { tag: t.emphasis, fontStyle: 'italic' },
  { tag: t.strikethrough, textDecoration: 'line-through', color: 'var(--text-3)' },
  { tag: [t.link, t.url], color: 'var(--accent-hi)', textDecoration: 'underline', textUnderlineOffset: '2px' },
  { tag: t.monospace, color: 'var(--accent-hi)' },
  { tag: t.quote, color: 'var(--text-2)', fontStyle: 'italic' },
  { tag: [t.contentSeparator, t.processingInstruction], color: 'var(--text-3)' },
  { tag: t.labelName, color: 'var(--text-2)' },
  { tag: [t.keyword, t.moduleKeyword, t.controlKeyword], color: 'var(--syn-key)' },
  { tag: [t.string, t.special(t.string)], color: 'var(--syn-str)' },
  { tag: [t.number, t.bool, t.null, t.atom], color: 'var(--syn-num)' },
  { tag: [t.comment, t.lineComment, t.blockComment], color: 'var(--syn-com)', fontStyle: 'italic' },
  { tag: [fn(t.variableName), fn(t.propertyName)], color: 'var(--syn-fn)' },
  { tag: [t.typeName, t.className, t.namespace], color: 'var(--syn-type)' },
  { tag: [t.operator, t.punctuation, t.bracket], color: 'var(--text-2)' },
]);
