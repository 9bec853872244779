export interface ConvertContext {
  // The page's URL: the base of relative links and image sources.
  base: string;
}

function parseUrl(value: string, base?: string): URL | null {
  try {
    return new URL(value, base);
  } catch {
    return null;
  }
}

// An absolute address for a link or image attribute, or null when it points nowhere usable.
export function resolveLink(value: string | null | undefined, context: ConvertContext): string | null {
  if (value == null) return null;
  const trimmed = value.trim();
  if (trimmed === '' || trimmed === '#') return null;
  // A base that is not a URL still lets absolute addresses through.
  const url = parseUrl(trimmed, context.base) ?? parseUrl(trimmed);
  // Checked on the parsed scheme, so that "JavaScript:" and "java\tscript:" are caught alike.
  if (!url || url.protocol === 'javascript:') return null;
  return url.href;
}
