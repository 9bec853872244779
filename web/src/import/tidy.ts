import { unmask } from './marks';

// The white-space clean-up of composed Markdown. Masked code and list indentation are not spaces,
// tabs or line breaks, so the rules below pass over them.
function tidyBreaks(text: string): string {
  return text
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n[ \t]+/g, '\n')
    .replace(/[ \t]{2,}/g, ' ')
    .replace(/\n{3,}/g, '\n\n');
}

// Indentation on a line that holds nothing goes first, so that blank lines inside list items
// become truly empty and fold together with their neighbours.
export function foldBlankLines(text: string): string {
  return tidyBreaks(text.replace(/\uFDD0+(?=\n|\uFDD3|$)/g, ''));
}

export function closingTidy(text: string): string {
  return unmask(foldBlankLines(text).trim());
}
