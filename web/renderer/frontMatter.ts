import { stripBom } from "./bom";

export interface FrontMatter {
  meta: Record<string, string>;
  body: string;
  /** Line breaks in the removed prefix, so source-line markers stay true to the file. */
  lineOffset: number;
}

const KEY_LINE = /^([A-Za-z0-9_.-]+) *: *(.*)$/;

function unquote(value: string): string {
  let v = value.trim();
  if (v.startsWith('"') || v.startsWith("'")) v = v.slice(1);
  if (v.endsWith('"') || v.endsWith("'")) v = v.slice(0, -1);
  return v.trim();
}

export function splitFrontMatter(file: string): FrontMatter {
  const text = stripBom(file);
  const none: FrontMatter = { meta: {}, body: text, lineOffset: 0 };
  if (!text.startsWith("---")) return none;
  const close = text.indexOf("\n---", 3);
  if (close < 0) return none;
  // The break before the closing hyphens may be "\r\n"; the block is trimmed anyway.
  const block = text.slice(3, close).trim();
  let bodyStart = close + 4;
  if (text.startsWith("\r\n", bodyStart)) bodyStart += 2;
  else if (text.startsWith("\n", bodyStart)) bodyStart += 1;

  const meta: Record<string, string> = {};
  let keys = 0;
  for (const line of block.split(/\r?\n/)) {
    const m = KEY_LINE.exec(line);
    if (!m) continue;
    meta[m[1]] = unquote(m[2]);
    keys++;
  }
  if (keys === 0) return none;
  const prefix = text.slice(0, bodyStart);
  return { meta, body: text.slice(bodyStart), lineOffset: prefix.split("\n").length - 1 };
}
