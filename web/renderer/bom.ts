/** Files saved by some editors begin with a byte order mark, which is no part of their text. */
export function stripBom(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}
