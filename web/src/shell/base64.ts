// Standard base64 for bytes: the bodies that cross to the native side and back, and the data
// URIs of images. One pair of functions, so every caller encodes the same way.

// Pieces of this many bytes: spreading a whole image into fromCharCode would overflow the
// argument stack.
const PIECE = 0x8000;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += PIECE) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + PIECE) as unknown as number[]);
  }
  return btoa(binary);
}

/** Throws the browser's own error when `text` is not base64. */
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}
