import { describe, expect, it } from 'vitest';
import { cleanReaderMarkdown, dropRepeatedTitle, parseReaderResponse } from './readerParse';

describe('cleanReaderMarkdown', () => {
  it.each([
    ['![Image 3: a cat](u)', '![a cat](u)'],
    ['![Image 3](u)', '![](u)'],
    ['[![alt](src)](href)', '![alt](src)'],
    ['a\n  [¶](#x)  \nb', 'a\n\nb'],
    ['a\n[](https://ex.com/#a)\nb', 'a\n\nb'],
    ['a\n  ====  \nb', 'a\n\nb'],
    ['a  \t\n\n\n\nb\t', 'a\n\nb'],
  ])('%j', (input, output) => {
    expect(cleanReaderMarkdown(input)).toBe(output);
  });
});

describe('dropRepeatedTitle', () => {
  it.each([
    ['# T\n\nBody', 'T', 'Body'],
    ['##  T \nBody', 'T', 'Body'],
    ['### T\nBody', 'T', '### T\nBody'],
    ['# Other\nBody', 'T', '# Other\nBody'],
    ['# T\nBody', '', '# T\nBody'],
    // The heading mark alone on its line is not a heading of the title on the next line.
    ['#\nT\nBody', 'T', '#\nT\nBody'],
  ])('%j with title %j', (input, title, output) => {
    expect(dropRepeatedTitle(input, title)).toBe(output);
  });
});

describe("the service's answer with other line ends", () => {
  const text =
    'Title: A\nURL Source: https://ex.com/final\nAuthor: Lin\nPublished Time: 2024-05-01T08:00:00Z\n\n' +
    'Markdown Content:\n# A\n\nFirst  \n\n\n\n```\ncode\n```\n\n[¶](#x)\nLast\n';
  const expected = {
    title: 'A',
    markdown: 'First\n\n```\ncode\n```\n\nLast',
    url: 'https://ex.com/final',
    byline: 'Lin',
    publishedTime: '2024-05-01T08:00:00Z',
  };
  it.each([
    ['\n', 'text'],
    ['\r\n', 'text'],
    ['\r', 'text'],
    ['\r\n', 'JSON'],
    ['\r', 'JSON'],
  ])('%j in the %s form', (end, form) => {
    const answer = text.replace(/\n/g, end);
    const body = answer.slice(answer.indexOf('Markdown Content:') + 'Markdown Content:'.length + end.length);
    const json = JSON.stringify({
      data: { title: 'A', url: 'https://ex.com/final', author: 'Lin', publishedTime: '2024-05-01T08:00:00Z', content: body },
    });
    expect(parseReaderResponse(form === 'text' ? answer : json, 'https://ex.com/asked')).toEqual(expected);
  });
});
