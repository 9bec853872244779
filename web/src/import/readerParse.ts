// Reading the reader service's answers: its JSON form, its text form, and tidying its Markdown.
import type { FetchedArticle } from './article';
import { siteStatusMessage } from './importTexts';

// Line ends as a server on Windows may write them; every rule below reads lines on "\n" alone.
const LINE_END = /\r\n?/g;

/** Strips the service's own image numbering, image-only links, anchor-only lines and rule lines. */
export function cleanReaderMarkdown(markdown: string): string {
  return markdown
    .replace(LINE_END, '\n')
    .replace(/!\[Image \d+(?::\s*)?/g, '![')
    .replace(/\[!\[([^\]]*)\]\(([^)]*)\)\]\([^)]*\)/g, '![$1]($2)')
    .replace(/^[ \t]*\[(?:#|¶|§)?\]\([^)\n]*\)[ \t]*$/gm, '')
    .replace(/^[ \t]*={3,}[ \t]*$/gm, '')
    .replace(/[ \t]+$/gm, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/** Removes a leading "#" or "##" heading that only repeats the title. */
export function dropRepeatedTitle(markdown: string, title: string): string {
  const wanted = title.trim();
  if (!wanted) return markdown;
  // The heading and its text share the first line: "#" alone over a text line is no heading.
  const m = /^##?[ \t]+([^\n]*)(?:\n|$)/.exec(markdown);
  if (!m || m[1].trim() !== wanted) return markdown;
  return markdown.slice(m[0].length).replace(/^\n+/, '');
}

function member(value: unknown, name: string): string {
  if (!value || typeof value !== 'object') return '';
  const v = (value as Record<string, unknown>)[name];
  return typeof v === 'string' ? v.trim() : '';
}

/** The JSON answer; a non-JSON answer or one without a body is read in the text form. */
export function parseReaderResponse(text: string, requestedUrl: string): FetchedArticle {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = null;
  }
  const data =
    parsed && typeof parsed === 'object' && (parsed as Record<string, unknown>).data != null
      ? (parsed as Record<string, unknown>).data
      : parsed;
  if (data) {
    const status = typeof data === 'object' ? (data as Record<string, unknown>).httpStatus : undefined;
    if (typeof status === 'number' && status >= 400) throw new Error(siteStatusMessage(status));
    const body = member(data, 'content') ? rawMember(data, 'content') : member(data, 'text') ? rawMember(data, 'text') : '';
    if (body) {
      const title = member(data, 'title');
      return {
        title,
        markdown: dropRepeatedTitle(cleanReaderMarkdown(body), title),
        url: member(data, 'url') || requestedUrl,
        byline: member(data, 'byline') || member(data, 'author'),
        publishedTime: member(data, 'publishedTime'),
      };
    }
  }
  return parseReaderText(text, requestedUrl);
}

function rawMember(value: unknown, name: string): string {
  return (value as Record<string, string>)[name];
}

const CONTENT_LINE = /^Markdown Content:\s*$/;
const HEADER_LINE = /^([A-Z][A-Za-z ]+):\s*(.*)$/;

/** The text form: "Name: value" header lines, then "Markdown Content:" and the body. */
export function parseReaderText(text: string, requestedUrl: string): FetchedArticle {
  const lines = text.replace(LINE_END, '\n').split('\n');
  const header = new Map<string, string>();
  let bodyStart = lines.length;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (CONTENT_LINE.test(line)) {
      bodyStart = i + 1;
      break;
    }
    const m = HEADER_LINE.exec(line);
    if (m) {
      header.set(m[1], m[2].trim());
      continue;
    }
    if (line.trim() === '') continue;
    bodyStart = i;
    break;
  }
  const title = header.get('Title') ?? '';
  return {
    title,
    markdown: dropRepeatedTitle(cleanReaderMarkdown(lines.slice(bodyStart).join('\n')), title),
    url: header.get('URL Source') || requestedUrl,
    byline: header.get('Author') ?? '',
    publishedTime: header.get('Published Time') ?? '',
  };
}
