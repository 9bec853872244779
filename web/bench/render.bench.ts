// Render speed: renderArticle against a bare markdown-it with the same two plug-ins, on a long
// generated article, and the render time of a short one. Run with `npm run bench`.

import markdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import mark from 'markdown-it-mark';
import { performance } from 'node:perf_hooks';
import { footnoteTail } from '../src/render/footnoteTail';
import { builtinTheme, densityScale, loadHighlighter, renderArticle } from '../src/render/index';

const LANGS = ['js', 'python', 'ts', 'bash', 'json', 'go', 'rust', 'css', 'sql', 'yaml'];

function codeSample(i: number): string[] {
  return [
    '// block ' + i,
    'function compute' + i + '(items, limit = ' + i + ') {',
    '  const out = items.filter((x) => x.value > limit).map((x) => ({ ...x, score: x.value * 2 }));',
    '  /* keep the ' + i + ' best',
    '     results only */',
    "  return out.slice(0, 10).join(', ') + \"done\";",
    '}',
  ];
}

/** About `size` lines: headings, paragraphs, lists, quotes, callouts, tables, 50 code blocks, footnotes, images. */
function longArticle(size = 2960): string {
  const lines: string[] = ['# 一篇很长的测试文章', ''];
  let code = 0;
  for (let s = 1; lines.length < size; s++) {
    lines.push('## 第 ' + s + ' 节：Section ' + s, '');
    lines.push(
      '这是第 ' + s + ' 节的正文，包含 **加粗**、*斜体*、~~删除线~~、==高亮== 和 `inline code`，',
      '还有一个[链接](https://example.com/page/' + s + ')和一个脚注[^n' + s + ']。',
      'The paragraph continues in English with a [relative link](docs/' + s + '.md) and more words.',
      '',
    );
    lines.push('- 第一项 item one', '- 第二项 with `code`', '  - 嵌套 nested item', '- [ ] 待办 task', '- [x] 完成 done', '');
    lines.push('1. 步骤一', '2. 步骤二', '3. 步骤三', '');
    lines.push('> 引用的文字，第 ' + s + ' 节。', '> 第二行引用。', '');
    if (s % 3 === 0) lines.push('> [!tip] 提示 ' + s, '> 这是一个提示框。', '');
    lines.push('| 列 A | 列 B | 列 C |', '| --- | :-: | --: |');
    for (let r = 0; r < 4; r++) lines.push('| a' + r + ' | b' + r + ' | c' + r + ' |');
    lines.push('');
    lines.push('![图 ' + s + '](images/pic' + (s % 5) + '.png "说明 ' + s + '")', '');
    if (s % 4 === 0) lines.push('![[cover.png]]', '');
    if (code < 50) {
      lines.push('```' + LANGS[code % LANGS.length], ...codeSample(code), '```', '');
      code++;
    }
    lines.push('---', '');
    lines.push('[^n' + s + ']: 第 ' + s + ' 节的脚注说明。', '');
  }
  return lines.join('\n');
}

/** About 2,000 characters of a typical short post. */
function shortArticle(): string {
  const parts = [
    '# 周末随笔',
    '',
    '今天天气很好，去公园走了一圈。路上看到很多人在放风筝，**孩子们**笑得很开心。',
    '回来的路上顺便买了点菜，准备晚上做一顿丰盛的晚饭[^1]。',
    '',
    '## 读书',
    '',
    '最近在读一本关于 *设计* 的书，里面有几个观点很有意思：',
    '',
    '- 好的设计是尽可能少的设计',
    '- 形式追随功能',
    '- 细节决定成败',
    '',
    '> 简单是复杂的最终形态。',
    '',
    '```js',
    'const days = ["周六", "周日"];',
    'days.forEach((d) => console.log(d));',
    '```',
    '',
    '![公园](images/park.png)',
    '',
    '[^1]: 其实只是炒了两个菜。',
  ];
  let text = parts.join('\n');
  while (text.length < 2000) text += '\n\n又写了一段文字，记录一些零碎的想法，也许以后会有用。Some English words here too.';
  return text;
}

function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

/** Times each function `runs` times, taking turns so that load on the machine hits all alike. */
function timeTurns(fns: Array<() => unknown>, runs: number, warmup: number): number[][] {
  for (let i = 0; i < warmup; i++) for (const fn of fns) fn();
  const out = fns.map(() => [] as number[]);
  for (let i = 0; i < runs; i++) {
    fns.forEach((fn, k) => {
      const t0 = performance.now();
      fn();
      out[k].push(performance.now() - t0);
    });
  }
  return out;
}

const fmt = (ms: number) => ms.toFixed(2) + ' ms';

/** `size` lines where nearly every paragraph links outside: one footnote per new address. */
function footnoteHeavyArticle(size: number): string {
  const lines: string[] = ['# 外链很多的长文', ''];
  for (let s = 1; lines.length < size; s++) {
    lines.push(
      '## 第 ' + s + ' 节',
      '',
      '参考[资料 ' + s + '](https://example.com/ref/' + s + ')、[另一篇](https://example.org/a/' + (s % 50) + ' "标题")，',
      '以及[公众号文章](https://mp.weixin.qq.com/s/' + s + ')和一段 **加粗** 与 `code`。',
      '',
      '- 列表项 [链接](https://example.net/' + s + ')',
      '- [ ] 待办',
      '',
    );
    if (s % 20 === 0) lines.push('自己的脚注[^f' + s + ']。', '', '[^f' + s + ']: 第 ' + s + ' 节的脚注。', '');
  }
  return lines.join('\n');
}

export async function main(): Promise<void> {
  const long = longArticle();
  const short = shortArticle();
  const theme = builtinTheme('cream');
  const scale = densityScale('compact');
  const images: Record<string, string> = { 'cover.png': 'data:image/png;base64,iVBORw0KGgo=' };
  for (let i = 0; i < 5; i++) images['images/pic' + i + '.png'] = 'data:image/png;base64,iVBORw0KGgo=';

  const bare = markdownIt({ html: true, breaks: false, linkify: false, typographer: false }).use(footnote).use(mark);
  // For the long articles: the plug-in's own footnote tail is quadratic in the footnotes, which
  // would make the floor itself slow; this floor has the linear one.
  const bareLinear = markdownIt({ html: true, breaks: false, linkify: false, typographer: false }).use(footnote).use(mark);
  bareLinear.core.ruler.at('footnote_tail', footnoteTail);

  await loadHighlighter();
  const t0 = performance.now();
  renderArticle(long, theme, images, scale, { linkFootnotes: true });
  const cold = performance.now() - t0;

  const [oursRuns, baseRuns] = timeTurns(
    [() => renderArticle(long, theme, images, scale, { linkFootnotes: true }), () => bare.render(long)],
    60,
    5,
  );
  const ours = median(oursRuns);
  const base = median(baseRuns);
  const scaleFigures: string[] = [];
  for (const size of [10_000, 50_000]) {
    for (const [kind, text] of [
      ['footnote-heavy article', footnoteHeavyArticle(size)],
      ['long article', longArticle(size)],
    ] as const) {
      const runs = size > 20_000 ? 3 : 5;
      const [withNotes, bareRuns] = timeTurns(
        [() => renderArticle(text, theme, images, scale, { linkFootnotes: true }), () => bareLinear.render(text)],
        runs,
        1,
      );
      const a = median(withNotes);
      const b = median(bareRuns);
      scaleFigures.push(
        kind + ', ' + text.split('\n').length + ' lines, link footnotes on: renderArticle ' + fmt(a) +
          ', bare markdown-it (linear footnote tail) ' + fmt(b) + ', ratio ' + (a / b).toFixed(2) + '×',
      );
    }
  }
  const [shortRuns] = timeTurns([() => renderArticle(short, theme, images, scale, { linkFootnotes: true })], 300, 30);
  const shortMs = median(shortRuns);

  console.log('long article: ' + long.split('\n').length + ' lines, ' + long.length + ' characters, 50 code blocks');
  console.log('  first render (highlighting every block): ' + fmt(cold));
  console.log('  renderArticle median:                    ' + fmt(ours));
  console.log('  bare markdown-it median:                 ' + fmt(base));
  console.log('  ratio:                                   ' + (ours / base).toFixed(2) + '×');
  console.log('short article: ' + short.length + ' characters');
  console.log('  renderArticle median:                    ' + fmt(shortMs));
  for (const line of scaleFigures) console.log(line);
}
