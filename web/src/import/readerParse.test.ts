import { describe, expect, it } from 'vitest';
import { cleanReaderMarkdown, dropRepeatedTitle } from './readerParse';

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
