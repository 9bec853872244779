// What the user typed into the import field, as the address to fetch, or null when it is none.

function webAddress(url: URL): string | null {
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  return url.hostname.includes('.') ? url.href : null;
}

function parsed(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/**
 * An http or https address whose host name has a dot; a host typed without a scheme gets
 * "https://". "localhost:3000" and "mailto:" addresses are refused.
 */
export function normalizeImportUrl(text: string): string | null {
  const t = text.trim();
  if (!t) return null;
  const url = parsed(t);
  if (url) {
    if (url.protocol === 'http:' || url.protocol === 'https:') return webAddress(url);
    // "example.com:8080/a" parses with "example.com:" as its scheme: a host with a port.
    if (!url.protocol.includes('.')) return null;
  }
  const guessed = parsed('https://' + t);
  return guessed ? webAddress(guessed) : null;
}
