// The article title is the first h1; the preview and the long image draw it themselves.

// "<h1" with any attributes, up to its own "</h1>".
const FIRST_H1 = /<h1(?=[\s>/])[^>]*>([\s\S]*?)<\/h1\s*>/i;
// The marker glyph the heading rule writes right after the opening tag.
const MARKER_DECOR = /^<span style="color:[^";]*;margin-right:8px">[^<]*<\/span>/;
const ENTITY = /&(amp|lt|gt|quot|#39);/g;
const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" };

/** The text of the first h1, without its decoration; empty when there is none. */
export function articleTitle(html: string): string {
  const m = FIRST_H1.exec(html);
  if (!m) return '';
  return m[1]
    .replace(MARKER_DECOR, '')
    .replace(/<[^>]*>/g, '')
    .replace(ENTITY, (_e, name: string) => ENTITIES[name])
    .trim();
}

/** The HTML without its first h1 element (through that heading's own closing tag). */
export function stripArticleTitle(html: string): string {
  const m = FIRST_H1.exec(html);
  if (!m) return html;
  return html.slice(0, m.index) + html.slice(m.index + m[0].length);
}
