// Placeholders that carry protected white space through composition until the closing tidy.
// They are Unicode noncharacters, reserved for a program's internal use; any found in page text is dropped.

// One column of list indentation at the start of a continuation line.
export const INDENT = '\uFDD0';
// Space, tab and line break inside a code block, which the tidy must leave as they are.
export const CODE_SPACE = '\uFDD1';
export const CODE_TAB = '\uFDD2';
export const CODE_BREAK = '\uFDD3';

const ANY_MARK = /[\uFDD0-\uFDD3]/g;

export function stripMarks(text: string): string {
  return text.replace(ANY_MARK, '');
}

export function maskCode(code: string): string {
  return code.replace(/ /g, CODE_SPACE).replace(/\t/g, CODE_TAB).replace(/\n/g, CODE_BREAK);
}

// The placeholders as the white space they stand for.
export function unmask(text: string): string {
  return text
    .replace(/\uFDD0/g, ' ')
    .replace(/\uFDD1/g, ' ')
    .replace(/\uFDD2/g, '\t')
    .replace(/\uFDD3/g, '\n');
}
