// GUIDE.md, stored next to the theme files for whoever writes them (the user or the agent). It
// documents exactly the format that validate.ts accepts; the list of bases and the full classic
// listing come from the built-in themes, so they never drift from them.
import { builtinThemes, classicTheme } from '../render';

const example = {
  id: 'celadon',
  name: '青瓷',
  base: 'minimal',
  appearance: 'light',
  description: '青灰正文 + 编号小节 + 「」引文，安静的釉色',
  accent: '#4f8a7b',
  body: { color: '#33403c', lineHeight: '1.85' },
  heading: { color: '#23302c', decor: 'numbered' },
  quote: { style: 'bracket', markGlyph: '「」', color: '#56645f' },
  list: { bullet: '▸', ordered: 'accent' },
  hr: { width: '20%' },
  table: { style: 'minimal' },
  codeBlock: { chrome: 'lang', background: '#f2f6f4' },
};

const classicListing = JSON.stringify({ ...classicTheme, codePalette: { '…': '见下文' } }, null, 2);

const bases = builtinThemes.map((t) => `- \`${t.id}\`（${t.name}）：${t.description}`).join('\n');

export const themeGuideText = `# TovoEditor · 主题文件格式

这个文件夹里的每一个 .json 文件都是一个自定义主题。文件名必须等于主题的 id：celadon.json 里写的 id 就是 celadon。编辑器一直盯着这个文件夹，文件一存盘，预览马上就变，不用重启，用户也不用点任何东西。

主题决定文章在公众号里长什么样。它会被编译成行内样式交给公众号编辑器；公众号编辑器只保留行内样式，class 和 style 元素都会被丢掉。所以每个值都只是一个 CSS 值，而不是一条规则：不要写选择器，不要写花括号，不要写 !important。

## 一份主题文件长这样

\`\`\`json
${JSON.stringify(example, null, 2)}
\`\`\`

## base：从哪个内置主题出发

文件里没写的成员，全部从一个内置主题继承；不写 \`base\` 就是 \`classic\`。所以二三十行的文件通常就够了。挑 base 先看结构（标题装饰、引用样式、列表、分隔线），再看颜色，颜色最容易改。可选的 base：

${bases}

## 必填和要紧的成员

- \`id\`：小写字母、数字、“-”和“_”，以字母或数字开头，最长 64 个字符，不能和内置主题重名。
- \`name\`：简短的中文名，两到四个字最好看，显示在主题卡片上，最长 24 个字符。
- \`description\`：一句话，鼠标停在卡片上时显示，超过 60 个字符的部分会被截掉。
- \`appearance\`："light" 或 "dark"，只决定主题列表里的分组，必须和 \`body.bg\` 的明暗一致。

\`id\` 或 \`name\` 不合规，整个文件不会出现在列表里；其他成员写错只会被忽略，换回 base 的值。

## 结构

标题装饰 \`heading.decor\`：

| 值 | 画什么 |
| --- | --- |
| \`none\` | 什么都不画 |
| \`underline\` | 标题下方一条 2px 强调色横线 |
| \`band\` | 标题底色是 \`accentSoft\` 色带 |
| \`accent-bar\` | 标题上方一条 3px 强调色横线（文章第一个标题除外） |
| \`rule\` | 只在文字下方一条 3px 强调色粗线 |
| \`left-bar\` | 标题左边一条 4px 强调色竖条 |
| \`boxed\` | 标题外一个强调色描边框 |
| \`marker\` | 每级标题前一个强调色符号，符号是 \`heading.markerGlyph\`（默认“▍”） |
| \`numbered\` | 二级标题前的 01、02、03 编号 |
| \`center-rule\` | 标题居中，文字下方一条短的强调色线 |

\`heading.align\` 写 "center" 只把标题居中，不画任何东西。

引用样式 \`quote.style\`：

| 值 | 样子 | 忽略的成员 |
| --- | --- | --- |
| \`bar\` | 左边框 \`borderLeft\` 加底色 | 无 |
| \`card\` | 圆角底色卡片 | \`borderLeft\` |
| \`bracket\` | 上下各一个强调色引号，取自 \`markGlyph\`（默认“「」”） | \`borderLeft\`、\`background\`、\`borderRadius\`、\`padding\` |
| \`pull\` | 上下两条强调色线，文字居中放大 | \`borderLeft\`、\`background\`、\`borderRadius\`、\`padding\` |

\`quote.bigMark\` 为 true 时，\`bar\`、\`card\`、\`pull\` 引用开头画一个大号强调色引号（\`markGlyph\` 的第一个字，默认 "“"）。

分隔线 \`hr.style\`："line"、"dashed"、"dotted"、"double" 或 "glyph"。"glyph" 画一个居中的花饰 \`hr.glyph\`（默认“❋”，也可以用“✿”“◈”“✦”之类）；其他样式可以用 \`hr.width\`（比如 "20%"）画一条居中的短线。

\`list\`：不写它时，每个主题都用浏览器自己的列表符号；写了 \`bullet\`，符号由编辑器画出并带悬挂缩进。\`bullet\` 是无序列表的符号，\`bulletColor\` 是符号和编号的颜色（默认强调色），\`ordered\` 是有序列表的编号："plain"（浏览器自己的）、"accent"（强调色粗体）或 "pill"（实心圆牌）。

\`codeBlock.chrome\`："none"、"dots"（代码上方一排红黄绿三个圆点）或 "lang"（右上角的语言名）。

\`table.style\`："grid"（全边框）、"minimal"（只有横线，表头无底色）或 "striped"（斑马纹，偶数行用 \`stripeBg\`，不写就用 \`headBg\`）。

\`body.indent\` 为 true 时正文段落首行缩进两个字；\`body.align\` 写 "justify" 两端对齐。

\`img.caption\` 为 true 时图片下方居中显示它的标题或替代文字；\`img.frame\` 是给每张图片加的边框，比如 "3px solid #f0e6d2"。

## 全部字段

顶层成员，每个都是一个 CSS 值：

| 成员 | 含义 |
| --- | --- |
| \`mono\` | 行内代码和代码块的字体 |
| \`accent\` | 强调色：标题装饰、列表符号、引号、提示框标题 |
| \`accentSoft\` | 淡强调色，\`band\` 标题的底色 |
| \`pMargin\` | 段落、列表、表格和代码块下方的间距 |
| \`listPaddingLeft\`、\`listItemMargin\` | 列表的左内边距和每一项的外边距 |
| \`strongColor\` | 粗体颜色，"inherit" 跟随正文 |
| \`delColor\` | 删除线文字和未勾选任务框的颜色 |
| \`codePaletteMode\` | "light" 或 "dark"：代码配色是给浅色还是深色代码背景做的 |

对象成员（没写的成员沿用 base）：

- \`body\`：\`font\`、\`fontSize\`、\`lineHeight\`、\`color\`、\`bg\`（整篇文章的纸色）、\`indent\`、\`align\`
- \`heading\`：\`font\`、\`fontWeight\`、\`color\`、\`lineHeight\`、\`letterSpacing\`、\`marginTop\`、\`marginBottom\`、\`decor\`、\`markerGlyph\`、\`align\`
- \`headingSizes\`：\`h1\` 到 \`h6\`
- \`quote\`：\`background\`、\`color\`、\`borderLeft\`、\`borderRadius\`、\`padding\`、\`margin\`、\`fontStyle\`、\`markGlyph\`、\`bigMark\`、\`style\`、\`extra\`
- \`callout\`（\`> [!tip]\` 提示框）：\`background\`、\`color\`、\`borderLeft\`、\`borderRadius\`、\`padding\`、\`margin\`、\`badgeColor\`、\`extra\`
- \`code\`（行内代码）：\`background\`、\`color\`、\`borderRadius\`、\`padding\`、\`fontSize\`、\`extra\`
- \`codeBlock\`：\`background\`、\`color\`、\`borderRadius\`、\`padding\`、\`fontSize\`、\`lineHeight\`、\`chrome\`、\`extra\`
- \`link\`：\`color\`、\`textDecoration\`
- \`list\`：\`bullet\`、\`bulletColor\`、\`ordered\`
- \`table\`：\`borderColor\`、\`headBg\`、\`headColor\`、\`fontSize\`、\`cellPadding\`、\`style\`、\`stripeBg\`
- \`hr\`：\`color\`、\`margin\`、\`style\`、\`glyph\`、\`width\`
- \`img\`：\`borderRadius\`、\`margin\`、\`caption\`、\`frame\`
- \`mark\`（\`==高亮==\`）：\`background\`、\`color\`、\`borderRadius\`、\`padding\`
- \`footnote\`：\`refColor\`、\`blockBorder\`、\`textColor\`、\`numColor\`、\`textSize\`
- \`codePalette\`：highlight.js 的 class 名到颜色，只写要改的 class，其余沿用 base。常用的有 \`hljs-keyword\`、\`hljs-string\`、\`hljs-title\`、\`hljs-number\`、\`hljs-comment\`、\`hljs-built_in\`、\`hljs-attr\`、\`hljs-variable\`、\`hljs-meta\`。
- \`extra\`（在 \`quote\`、\`callout\`、\`code\`、\`codeBlock\` 里）：随意追加的 CSS 声明，键用连字符写法（"box-shadow"、"border-top"），绝不用驼峰（"boxShadow" 会被丢掉）。

## 做主题时注意

1. 对比度：正文不要用纯黑，正文也不要用比 #666 更浅的灰。
2. 强调色只用在小面积上：标题装饰、列表符号、引号、链接。
3. 正文字号 15 到 17 px，绝不小于 14 px。
4. 深色主题必须写 \`body.bg\`、\`body.color\`、\`heading.color\`、\`quote.background\`、\`code.background\`、\`codeBlock.background\`、\`table\`、\`hr.color\`，应该把 \`codePaletteMode\` 设为 "dark"，并拿一个深色内置主题当 base。
5. 字体写完整的后备链，里面要有中文字体，比如 "Georgia, 'Songti SC', 'SimSun', serif"。
6. 任何值里都不要出现 "<"、">" 或双引号，编辑器会丢掉这样的值。

## 一个完整的内置主题（classic），供比对

\`\`\`json
${classicListing}
\`\`\`

写好文件存盘就可以停了。用户马上就能看到效果，通常还会提修改意见，改同一个文件就行。
`;
