// The preview's own marks (line anchors for scroll sync, the callout mark) have no business in
// an article that leaves the application.

const DATA_LINE = /\sdata-line="\d+"/g;
// Also in the form an HTML serialiser writes the empty attribute (data-tip=""), which is what
// the mark looks like once the article has been through a parse, as image inlining does.
const DATA_TIP = /\sdata-tip(?:="")?(?=[\s>])/g;

/**
 * Removes the `data-line` and `data-tip` attributes the renderer writes. A text replacement on
 * the renderer's own spelling of them, so nothing else of the HTML is touched.
 */
export function stripRenderMarks(html: string): string {
  return html.replace(DATA_LINE, '').replace(DATA_TIP, '');
}
