// Sizes, counts and dates as the status bar and the tree rows show them, kept
// apart from both so that their rounding and locale rules can be checked on
// their own.
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split(/\s+/).length;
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
