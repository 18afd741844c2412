/**
 * A short fingerprint of a text: two 32-bit FNV-1a sums with different
 * seeds and the length. Not for security: it only tells the pieces of one
 * document and its next version apart.
 */
export function hashText(text: string): string {
  return fingerprint(text);
}

/** One 32-bit FNV-1a sum: enough to pick cut places by content. */
export function hash32(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  return h >>> 0;
}

function fingerprint(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x01000193 ^ 0x5bd1e995;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995) ^ (b >>> 15);
  }
  return (a >>> 0).toString(36) + (b >>> 0).toString(36) + text.length.toString(36);
}
