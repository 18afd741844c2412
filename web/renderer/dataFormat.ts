import { load, dump } from "js-yaml";
import { parse as parseToml, stringify as stringifyToml } from "smol-toml";

export type DataFormat = "json" | "yaml" | "toml";

export type ParseResult = { ok: true; value: unknown } | { ok: false, error: string };

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function parseData(text: string, format: DataFormat): ParseResult {
  try {
    if (format === "json") return { ok: true, value: JSON.parse(text) };
    if (format === "yaml") return { ok: true, value: load(text) };
    return { ok: true, value: parseToml(text) };
  } catch (e) {
    return { ok: false, error: message(e) };
  }
}

/** The value re-printed in its own format; the text itself when that fails. */
export function prettyData(text: string, format: DataFormat, parsed: ParseResult): string {
  if (!parsed.ok) return text;
  try {
    if (format === "json") return JSON.stringify(parsed.value, null, 2) + "\n";
    if (format === "yaml") return dump(parsed.value, { indent: 2, lineWidth: 100, sortKeys: false });
    return stringifyToml(parsed.value as Record<string, unknown>);
  } catch {
    return text;
  }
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

const TOML_LINE = /^\s*(\[|[A-Za-z0-9_"'.-]+\s*=)/m;
const YAML_LINE = /^\s*[^\s#][^:\n]*:\s/m;

/** Whether a fenced block is data, and which; untyped blocks must also parse. */
export function detectDataFormat(lang: string | null | undefined, text: string): DataFormat | null {
  const l = (lang ?? "").trim().toLowerCase();
  if (l === "json") return "json";
  if (l === "yaml" || l === "yml") return "yaml";
  if (l === "toml") return "toml";
  if (l !== "") return null;
  if (/^\s*[[{]/.test(text) && parseData(text, "json").ok) return "json";
  if (TOML_LINE.test(text) && parseData(text, "toml").ok) return "toml";
  if (YAML_LINE.test(text)) {
    const r = parseData(text, "yaml");
    if (r.ok && r.value !== null && typeof r.value === "object") return "yaml";
  }
  return null;
}
