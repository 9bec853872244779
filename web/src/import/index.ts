export { htmlToMarkdown } from './htmlToMarkdown';
export { resolveLink, type ConvertContext } from './resolveLink';
export { escapeMarkdown, collapseSpaces } from './markdownText';
