// What the built-in themes share: the font stacks, the code palettes and the link style.
export const sansStack =
  "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', sans-serif";
export const serifStack = "Georgia, 'Songti SC', 'SimSun', 'Times New Roman', serif";
export const monoStack = "ui-monospace, 'SF Mono', Menlo, Consolas, 'Liberation Mono', monospace";

/** Code colours for light code backgrounds (keys are highlight.js class names). */
export const lightCodePalette: Readonly<Record<string, string>> = Object.freeze({
  'hljs-keyword': '#9a3d9e',
  'hljs-string': '#b4552f',
  'hljs-title': '#7a4a9e',
  'hljs-number': '#c0781a',
  'hljs-literal': '#c0781a',
  'hljs-built_in': '#4a7a9e',
  'hljs-type': '#4a7a9e',
  'hljs-attr': '#8a6d1a',
  'hljs-attribute': '#8a6d1a',
  'hljs-comment': '#a39c90',
  'hljs-meta': '#8a8376',
  'hljs-variable': '#2b6a52',
  'hljs-params': '#6a4a3a',
  'hljs-symbol': '#c0781a',
  'hljs-regexp': '#b4552f',
  'hljs-addition': '#4a7a52',
  'hljs-deletion': '#b44545',
  'hljs-selector-tag': '#9a3d9e',
  'hljs-selector-class': '#7a4a9e',
  'hljs-selector-id': '#7a4a9e',
  'hljs-selector-attr': '#8a6d1a',
  'hljs-selector-pseudo': '#8a6d1a',
  'hljs-tag': '#b4552f',
  'hljs-name': '#9a3d9e',
  'hljs-operator': '#6a5a4a',
  'hljs-bullet': '#c0781a',
  'hljs-quote': '#a39c90',
  'hljs-emphasis': '#6a5a4a',
  'hljs-strong': '#4a443c',
});

/** Code colours for dark code backgrounds. */
export const darkCodePalette: Readonly<Record<string, string>> = Object.freeze({
  'hljs-keyword': '#ff7ab2',
  'hljs-string': '#ffd27a',
  'hljs-title': '#7ad0ff',
  'hljs-number': '#ff9e64',
  'hljs-literal': '#ff9e64',
  'hljs-built_in': '#9eceff',
  'hljs-type': '#9eceff',
  'hljs-attr': '#c0e39a',
  'hljs-attribute': '#c0e39a',
  'hljs-comment': '#6a7a68',
  'hljs-meta': '#7a8a76',
  'hljs-variable': '#7adfae',
  'hljs-params': '#d8ceb8',
  'hljs-symbol': '#ff9e64',
  'hljs-regexp': '#ffd27a',
  'hljs-addition': '#7adfae',
  'hljs-deletion': '#ff7a7a',
  'hljs-selector-tag': '#ff7ab2',
  'hljs-selector-class': '#7ad0ff',
  'hljs-selector-id': '#7ad0ff',
  'hljs-selector-attr': '#c0e39a',
  'hljs-selector-pseudo': '#c0e39a',
  'hljs-tag': '#ffd27a',
  'hljs-name': '#ff7ab2',
  'hljs-operator': '#8a9a88',
  'hljs-bullet': '#ff9e64',
  'hljs-quote': '#6a7a68',
  'hljs-emphasis': '#8a9a88',
  'hljs-strong': '#e6ffe9',
});

/** A link's style in an article: its colour, underlined. */
export const link = (color: string) => ({ color, textDecoration: 'underline' });
