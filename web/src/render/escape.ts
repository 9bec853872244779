import markdownIt from 'markdown-it';

/** markdown-it's own escape ("&", "<", ">" and the double quote; the single quote is kept). */
export const escapeHtml: (text: string) => string = markdownIt().utils.escapeHtml;
