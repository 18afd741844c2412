// The part of a note that a link or an embed names: the section under a
// heading, found by the id the rendered heading gets, and a bound on how much
// of a note a small view shows. Read from the text line by line, so that the
// page needs no markdown parser of its own for it.
import { HeadingSlugger } from "./headingIds";
import { slugify } from "./slug";

interface Heading {
  line: number;
  level: number;
  id: string;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const ATX = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const SETEXT = /^ {0,3}(=+|-+)[ \t]*$/;

/** A heading's text as it shows: inline markup, links and wiki links reduced to their words. */
function shownText(raw: string): string {
  return raw
    .replace(/!?\[\[([^\]|#]+)(?:#[^\]|]*)?(?:\|([^\]]+))?\]\]/g, (_m, target: string, label?: string) => label ?? target)
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/(\*\*|__|\*|_|~~)(?=\S)(.+?)(?<=\S)\1/g, "$2")
    .replace(/<[^>]+>/g, "")
    .replace(/`/g, "");
}

/** Every heading of the text with the id the page gives it, in order. */
export function headingsOf(text: string): Heading[] {
  const lines = text.split("\n");
  const slugger = new HeadingSlugger();
  const found: Heading[] = [];
  let fence: string | null = null;
  let paragraph = false;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i].replace(/\r$/, "");
    const open = FENCE.exec(line);
    if (fence !== null) {
      if (open && open[1][0] === fence[0] && open[1].length >= fence.length && line.trim() === open[1]) fence = null;
      continue;
    }
    if (open) {
      fence = open[1];
      paragraph = false;
      continue;
    }
    const atx = ATX.exec(line);
    if (atx) {
      found.push({ line: i, level: atx[1].length, id: slugger.id(slugify(shownText(atx[2] ?? ""))) });
      paragraph = false;
      continue;
    }
    const setext = paragraph ? SETEXT.exec(line) : null;
    if (setext) {
      found.push({ line: i - 1, level: setext[1][0] === "=" ? 1 : 2, id: slugger.id(slugify(shownText(lines[i - 1].trim()))) });
      paragraph = false;
      continue;
    }
    // A line of a quote or a list item is no setext heading's text.
    paragraph = line.trim() !== "" && !/^ {0,3}(>|[-*+][ \t]|\d{1,9}[.)][ \t])/.test(line);
  }
  return found;
}

/**
 * The section under the heading whose id is `fragment` (also spelled with
 * escapes), from its heading to the next heading of its level or above;
 * null when no heading has that id.
 */
export function sectionOf(text: string, fragment: string): string | null {
  let wanted = fragment;
  try {
    wanted = decodeURIComponent(fragment);
  } catch {
    // Kept as written.
  }
  const headings = headingsOf(text);
  const at = headings.findIndex((h) => h.id === wanted || h.id === fragment);
  if (at < 0) return null;
  const start = headings[at];
  const end = headings.slice(at + 1).find((h) => h.level <= start.level);
  const lines = text.split("\n");
  return lines.slice(start.line, end ? end.line : lines.length).join("\n").replace(/\s+$/, "");
}

/** At most `limit` characters of the text, cut at a line's end, with "…" after a cut. */
export function boundText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const cut = text.lastIndexOf("\n", limit);
  return `${text.slice(0, cut > limit / 2 ? cut : limit)}\n\n…`;
}
