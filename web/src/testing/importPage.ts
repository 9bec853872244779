// Shared by the converter's tests: WeChat-shaped article bodies parsed the way the scraper parses pages.
import { htmlToMarkdown } from '../import';

export const PAGE_URL = 'https://mp.weixin.qq.com/s/AbCdEf123';

export function articleElement(bodyHtml: string): Element {
  const doc = new DOMParser().parseFromString(
    `<!doctype html><html><body><div class="rich_media_content" id="js_content">${bodyHtml}</div></body></html>`,
    'text/html',
  );
  const element = doc.getElementById('js_content');
  if (!element) throw new Error('fixture has no article element');
  return element;
}

export function convert(bodyHtml: string, base = PAGE_URL): string {
  return htmlToMarkdown(articleElement(bodyHtml), base);
}
