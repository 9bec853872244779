// The page's renderer modules as one script for the page under test, so that a run can render
// the same text the application renders and compare, or time it as a floor.
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { repoRoot } from './harness.mjs';

/** A script that sets `globalThis[name]` to the exports of `entry` (a path under web/). */
export async function rendererScript(entry = 'src/render/index.ts', name = '__benchRender') {
  const { build } = await import(pathToFileURL(path.join(repoRoot, 'web/node_modules/vite/dist/node/index.js')).href);
  const out = await build({
    root: path.join(repoRoot, 'web'),
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      target: 'chrome102',
      minify: false,
      lib: { entry: path.join(repoRoot, 'web', entry), formats: ['iife'], name },
    },
  });
  const chunk = (Array.isArray(out) ? out[0] : out).output.find(
    (/** @type {{ type: string, code: string }} */ o) => o.type === 'chunk',
  );
  return `${chunk.code}\n;globalThis.${name} = ${name};`;
}

/**
 * Runs in the page, once the renderer scripts are in it: whether the preview shows the full render of
 * `text` (with `images`, a name → data URL map, if given), and where it first differs.
 * @param {import('puppeteer-core').Page} page
 * @param {string} text
 * @param {Record<string, string>} [images]
 */
export async function compareWithFullRender(page, text, images) {
  return page.evaluate(
    async (text, images) => {
      const { loadHighlighter, renderArticle, renderImagesFrom, articleTitle, stripArticleTitle } = globalThis.__benchRender;
      const { articleChunks, patchArticle } = globalThis.__articlePatch;
      await loadHighlighter();
      const { body } = renderArticle(text, null, images ? renderImagesFrom(images) : null);
      const box = document.createElement('div');
      patchArticle(box, [], articleChunks(articleTitle(body) ? stripArticleTitle(body) : body));
      // A very long article stands in bare group elements of the preview's own, which add
      // nothing to what it reads: the comparison is of what they hold, and a group that carries
      // anything else than its mark and its size counts as a difference.
      const article = /** @type {HTMLElement} */ (document.querySelector('.check-body'));
      let shown = '';
      if (article.hasAttribute('data-preview-grouped')) {
        for (const node of /** @type {NodeListOf<Element>} */ (article.childNodes)) {
          const bare =
            node.nodeName === 'DIV' &&
            node.getAttribute('data-preview-group') === '' &&
            node.attributes.length === 2 &&
            /^--preview-group-pieces: ?\d+;$/.test(node.getAttribute('style') ?? '');
          shown += bare ? node.innerHTML : `[not a bare group: ${(node.outerHTML ?? node.textContent).slice(0, 120)}]`;
        }
      } else shown = article.innerHTML;
      const full = box.innerHTML;
      let at = 0;
      while (at < shown.length && shown[at] === full[at]) at++;
      const from = Math.max(0, at - 60);
      return { same: shown === full, at, shown: shown.slice(from, at + 60), full: full.slice(from, at + 60) };
    },
    text,
    images,
  );
}
