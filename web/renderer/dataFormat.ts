import { stripBom } from "./bom";
import type * as dataEngineModule from "./engine-data";
import { errorMessage } from "./errorMessage";

export type DataFormat = "json" | "yaml" | "toml";

export type ParseResult = { ok: true; value: unknown } | { ok: false, error: string };

/** What reads and writes a format: JSON is the page's own, YAML and TOML come with the data engine. */
export type DataEngine = typeof dataEngineModule;

/** Whether `format` is read by the data engine rather than by the page itself. */
export const needsDataEngine = (format: DataFormat) => format !== "json";

/** `engine` may be null for JSON only. */
export function parseData(supplied: string, format: DataFormat, engine: DataEngine | null): ParseResult {
  const text = stripBom(supplied);
  try {
    if (format === "json") return { ok: true, value: JSON.parse(text) };
    return { ok: true, value: format === "yaml" ? engine!.parseYaml(text) : engine!.parseToml(text) };
  } catch (e) {
    return { ok: false, error: errorMessage(e) };
  }
}

const JSON_TOKEN = /"(?:[^"\\]|\\.)*"|[{}[\],:]|[^\s{}[\],:"]+/g;

/**
 * Deeper than this, the pretty form is not made: its indentation grows with
 * the square of the depth (6 KB of 3,000 nested arrays would make 18 MB of
 * spaces and take seconds), and no one reads structure that deep anyway.
 */
export const PRETTY_DEPTH_LIMIT = 100;

/** Whether containers nest deeper than `limit`; each shared container is looked at once, so aliases cannot multiply the walk. */
function nestsDeeperThan(value: unknown, limit: number): boolean {
  const seen = new Set<object>();
  const stack: Array<[unknown, number]> = [[value, 0]];
  while (stack.length > 0) {
    const [v, depth] = stack.pop()!;
    if (v === null || typeof v !== "object" || v instanceof Date || seen.has(v)) continue;
    if (depth >= limit) return true;
    seen.add(v);
    for (const child of Object.values(v)) stack.push([child, depth + 1]);
  }
  return false;
}

/**
 * Valid JSON laid out as JSON.stringify(value, null, 2) would, but from its
 * tokens: numbers and strings keep their spelling, so a long integer, 1.50 or
 * 1e400 show as written instead of as a double makes them.
 */
export function prettyJson(text: string): string {
  const tokens = text.match(JSON_TOKEN) ?? [];
  let out = "";
  let depth = 0;
  const newline = () => "\n" + "  ".repeat(depth);
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    if (t === "{" || t === "[") {
      const close = t === "{" ? "}" : "]";
      if (tokens[i + 1] === close) {
        out += t + close;
        i++;
      } else {
        depth++;
        out += t + newline();
      }
    } else if (t === "}" || t === "]") {
      depth--;
      out += newline() + t;
    } else if (t === ",") out += "," + newline();
    else if (t === ":") out += ": ";
    else out += t;
  }
  return out + "\n";
}

// Numbers and dates as a file may spell them; a date with its time is one token.
const SPELLING =
  /\d{4}-\d{2}-\d{2}(?:[Tt ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:[Zz]|[+-]\d{2}:\d{2})?)?|[+-]?(?:0[xob][\da-fA-F_]+|\d[\d_]*(?:\.[\d_]+)?(?:[eE][+-]?\d+)?|inf|nan)/g;

function spellings(text: string): Map<string, number> {
  const counts = new Map<string, number>();
  for (const m of text.match(SPELLING) ?? []) counts.set(m, (counts.get(m) ?? 0) + 1);
  return counts;
}

/**
 * Whether every number and date of `text` is still spelled as written in
 * `pretty`. TOML's writer re-spells them (1.50, 1_000, 0x1F, 1e400), and a
 * reader must never show a value other than the one written.
 */
function keepsSpellings(text: string, pretty: string): boolean {
  const after = spellings(pretty);
  for (const [token, n] of spellings(text)) if ((after.get(token) ?? 0) < n) return false;
  return true;
}

/** The pretty form, or none for a value nested deeper than it goes (the text is then shown as supplied, with a note). */
export type Pretty = { text: string; tooDeep: false } | { text: null; tooDeep: true };

/** The value re-printed in its own format; the text itself when that fails or would re-spell a value. */
export function prettyData(supplied: string, format: DataFormat, parsed: ParseResult, engine: DataEngine | null): Pretty {
  const as = (text: string): Pretty => ({ text, tooDeep: false });
  if (!parsed.ok) return as(supplied);
  if (nestsDeeperThan(parsed.value, PRETTY_DEPTH_LIMIT)) return { text: null, tooDeep: true };
  const text = stripBom(supplied);
  try {
    if (format === "json") return as(prettyJson(text));
    if (format === "yaml") return as(engine!.prettyYaml(text));
    const pretty = engine!.printToml(parsed.value);
    return as(keepsSpellings(text, pretty) ? pretty : supplied);
  } catch {
    return as(supplied);
  }
}

/**
 * YAML and TOML comments have no place in the parsed value, so a text that
 * may hold one opens as written. A "#" after white space is enough to ask:
 * opening raw costs nothing, hiding a comment would.
 */
export function mayHoldComments(text: string, format: DataFormat): boolean {
  return format !== "json" && /(^|\s)#/.test(text);
}

export function dataFormatForPath(path: string): DataFormat | null {
  const dot = path.lastIndexOf(".");
  if (dot < 0) return null;
  const ext = path.slice(dot + 1).toLowerCase();
  if (ext === "json") return "json";
  if (ext === "yaml" || ext === "yml") return "yaml";
  if (ext === "toml") return "toml";
  return null;
}

/**
 * Whether a fenced block is data, and which. An undeclared block is data only
 * when it is a JSON object or array: logs, tool output and prose often parse
 * as YAML or TOML, and showing them re-printed would change what they say.
 */
export function detectDataFormat(lang: string | null | undefined, text: string): DataFormat | null {
  const l = (lang ?? "").trim().toLowerCase();
  if (l === "json") return "json";
  if (l === "yaml" || l === "yml") return "yaml";
  if (l === "toml") return "toml";
  if (l !== "") return null;
  if (/^\s*[[{]/.test(text) && parseData(text, "json", null).ok) return "json";
  return null;
}
