// Image-name completion after "![[".
import type { CompletionContext, CompletionResult, CompletionSource } from '@codemirror/autocomplete';

const nameChars = 'A-Za-z0-9_.\\-\\u4e00-\\u9fa5';
const beforeCursor = new RegExp(`!\\[\\[[${nameChars}]*$`);
const typedName = new RegExp(`^[${nameChars}]*$`);

/** A source offering every image name; it reads the names anew for each query. */
export function imageCompletion(names: () => readonly string[]): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const match = context.matchBefore(beforeCursor);
    if (!match) return null;
    return {
      from: match.from + 3,
      to: context.pos,
      options: names().map((name) => ({ label: name, type: 'image', apply: `${name}]]` })),
      validFor: typedName,
    };
  };
}
