// Sizes, counts and dates as the status bar and the tree rows show them, kept
// apart from both so that their rounding and locale rules can be checked on
// their own.
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** Whether a UTF-16 code unit is white space as `\s` in a pattern means it. */
function isSpace(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
    c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

/** The runs of text between white space. Counted in place: splitting a long document into words held the page for a tenth of a second. */
export function wordCount(text: string): number {
  let words = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const space = isSpace(text.charCodeAt(i));
    if (!space && !inWord) words++;
    inWord = !space;
  }
  return words;
}

export function readingMinutes(words: number): number {
  return Math.max(1, Math.round(words / 200));
}

export function formatCount(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(n);
}

const DATE_TIME: Intl.DateTimeFormatOptions = { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" };

/** The status bar's modified time, with the time zone. */
export function formatModified(ms: number, locale?: string): string {
  return new Intl.DateTimeFormat(locale, { ...DATE_TIME, timeZoneName: "short" }).format(new Date(ms));
}

/** A tree row's date. */
export function formatRowDate(ms: number, locale?: string): string {
  return new Intl.DateTimeFormat(locale, DATE_TIME).format(new Date(ms));
}
