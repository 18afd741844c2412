// The preferences record: defaults, loading over them, saving, and the
// text-zoom steps. Each stored field is checked once, at load: one of the
// wrong type or out of its range (hand-edited, or left by another version)
// falls back to its default alone, and the page reads plain typed values.
// Fields this version does not know are left in the stored record.
export type ThemeName = "light" | "dark";
export type NavSort = "folder" | "name" | "modified";
export type ReadingFont = "sans" | "serif";
/** The empty text: the paper the locale uses. */
export type PrintPaper = "" | "a4" | "letter";
export type PrintMargins = "normal" | "narrow";

export interface Prefs {
  theme: ThemeName;
  navWidth: number;
  navCollapsed: boolean;
  textScale: number;
  uiScale: number;
  contentWide: boolean;
  sourceSplit: boolean;
  mediaMax: number;
  readingFont: ReadingFont;
  navSort: NavSort;
  navRecurse: boolean;
  navShowData: boolean;
  printPaper: PrintPaper;
  printMargins: PrintMargins;
  printPageNumbers: boolean;
  printRunningHead: boolean;
  printOutline: boolean;
}

export const PREFS_KEY = "pm.prefs";

export const DEFAULT_PREFS: Readonly<Prefs> = Object.freeze({
  theme: "light",
  navWidth: 300,
  navCollapsed: false,
  textScale: 1,
  uiScale: 1,
  contentWide: false,
  sourceSplit: false,
  mediaMax: 900,
  readingFont: "sans",
  navSort: "folder",
  navRecurse: true,
  navShowData: false,
  printPaper: "",
  printMargins: "normal",
  printPageNumbers: true,
  printRunningHead: true,
  printOutline: true,
});

// Where Letter is the usual paper; everywhere else it is A4.
const LETTER_REGIONS = new Set(["US", "CA", "MX", "PR", "PH", "CL", "CO", "VE", "GT", "CR", "PA", "DO", "SV", "NI", "BZ"]);

/** The paper to print on: the chosen one, else the locale's (its region, as in "en-US"). */
export function printPaper(prefs: Pick<Prefs, "printPaper">, locale: string): "a4" | "letter" {
  if (prefs.printPaper === "a4" || prefs.printPaper === "letter") return prefs.printPaper;
  const region = /[-_]([A-Za-z]{2})\b/.exec(locale)?.[1]?.toUpperCase();
  return region && LETTER_REGIONS.has(region) ? "letter" : "a4";
}

export const UI_SCALES = [1, 1.1, 1.25, 1.5, 1.75, 2] as const;
export const MEDIA_WIDTHS = [600, 900, 1200, 0] as const;

export const READING_FONTS: readonly { id: ReadingFont; label: string; stack: string }[] = [
  { id: "sans", label: "Sans (default)", stack: "var(--font-sans)" },
  { id: "serif", label: "Serif", stack: "Georgia, 'Times New Roman', Cambria, serif" },
];

export function readingFontStack(id: ReadingFont): string {
  return (READING_FONTS.find((f) => f.id === id) ?? READING_FONTS[0]).stack;
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const TEXT_SCALE_MIN = 0.8;
export const TEXT_SCALE_MAX = 2.5;

const oneOf =
  <T>(...values: readonly T[]) =>
  (v: unknown): v is T =>
    values.includes(v as T);
const isBoolean = (v: unknown): v is boolean => typeof v === "boolean";
const within =
  (lo: number, hi: number) =>
  (v: unknown): v is number =>
    typeof v === "number" && v >= lo && v <= hi;

/** What each field may hold; anything else is taken for the default. */
const VALID: { readonly [K in keyof Prefs]: (v: unknown) => v is Prefs[K] } = {
  theme: oneOf<ThemeName>("light", "dark"),
  navWidth: within(1, 100_000),
  navCollapsed: isBoolean,
  textScale: within(TEXT_SCALE_MIN, TEXT_SCALE_MAX),
  // The web view's zoom takes 0.25 to 5.
  uiScale: within(0.25, 5),
  contentWide: isBoolean,
  sourceSplit: isBoolean,
  // 0 is "the column's width".
  mediaMax: within(0, 100_000),
  readingFont: oneOf<ReadingFont>(...READING_FONTS.map((f) => f.id)),
  navSort: oneOf<NavSort>("folder", "name", "modified"),
  navRecurse: isBoolean,
  navShowData: isBoolean,
  printPaper: oneOf<PrintPaper>("", "a4", "letter"),
  printMargins: oneOf<PrintMargins>("normal", "narrow"),
  printPageNumbers: isBoolean,
  printRunningHead: isBoolean,
  printOutline: isBoolean,
};

const PREF_KEYS = Object.keys(VALID) as (keyof Prefs)[];

/** The valid fields among `keys` of a stored record. */
function validFields(stored: Record<string, unknown>, keys: readonly (keyof Prefs)[]): Partial<Prefs> {
  const out: Record<string, unknown> = {};
  for (const key of keys) if (VALID[key](stored[key])) out[key] = stored[key];
  return out as Partial<Prefs>;
}

function storedRecord(storage: KeyValueStore): Record<string, unknown> | null {
  let text: string | null;
  try {
    text = storage.getItem(PREFS_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

// The system's colour scheme only decides a first run; once a record is
// stored, the stored theme rules.
export function loadPrefs(storage: KeyValueStore, systemPrefersDark: () => boolean): Prefs {
  const stored = storedRecord(storage);
  if (stored) return { ...DEFAULT_PREFS, ...validFields(stored, PREF_KEYS) };
  return { ...DEFAULT_PREFS, theme: systemPrefersDark() ? "dark" : "light" };
}

const PRINT_KEYS = ["printPaper", "printMargins", "printPageNumbers", "printRunningHead", "printOutline"] as const;

/** The print settings as stored now: the print window changes them too. */
export function storedPrintSettings(storage: KeyValueStore): Partial<Prefs> {
  const stored = storedRecord(storage);
  return stored ? validFields(stored, PRINT_KEYS) : {};
}

/** Writes `prefs` over the stored record, whose fields of other versions stay. */
export function savePrefs(storage: KeyValueStore, prefs: Prefs): void {
  try {
    storage.setItem(PREFS_KEY, JSON.stringify({ ...storedRecord(storage), ...prefs }));
  } catch {
    // Storage full or refused: the window keeps working with what it has.
  }
}

/** The text scale one step away, kept to two decimals and within bounds. */
export function zoomStep(scale: number, direction: 1 | -1): number {
  const next = Math.round((scale + direction * 0.1) * 100) / 100;
  return Math.min(TEXT_SCALE_MAX, Math.max(TEXT_SCALE_MIN, next));
}

export function percent(scale: number): string {
  return `${Math.round(scale * 100)}%`;
}
