// What goes into the exported file besides the markup: the page's style
// rules, and the fetched content of the references that must travel inside it.
import { unwrapUnits } from "../../renderer";

/** Fetches an address and answers its content as a base64 data URL. */
export type ToDataUrl = (url: string) => Promise<string>;

export const fetchDataUrl: ToDataUrl = async (url) => {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`${res.status} ${res.statusText}`);
  const blob = await res.blob();
  return new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsDataURL(blob);
  });
};

// url(…) with its reference quoted either way or bare.
const URL_REF = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^'")\s][^)\s]*))\s*\)/g;

/** A font-face rule with its same-origin references replaced by their content. */
async function inlineFontFace(text: string, base: string, origin: string, toDataUrl: ToDataUrl): Promise<string> {
  const refs = new Set<string>();
  for (const m of text.matchAll(URL_REF)) refs.add(m[1] ?? m[2] ?? m[3]);
  let out = text;
  for (const ref of refs) {
    if (/^data:/i.test(ref)) continue;
    let resolved: URL;
    try {
      resolved = new URL(ref, base);
    } catch {
      continue;
    }
    if (resolved.origin !== origin) continue;
    try {
      const data = await toDataUrl(resolved.href);
      out = out.split(ref).join(data);
    } catch {
      // The font keeps its reference; the file still opens without it.
    }
  }
  return out;
}

const FONT_FACE_RULE = 5;

export interface StyleOptions {
  embedFonts: boolean;
  /** The page's base URL; a sheet's own address wins for its rules. */
  baseUrl: string;
  toDataUrl: ToDataUrl;
}

/** Every readable rule of the sheets in order, one after another on its own line. */
export async function collectStyleRules(sheets: Iterable<CSSStyleSheet>, options: StyleOptions): Promise<string> {
  const origin = new URL(options.baseUrl).origin;
  const out: string[] = [];
  for (const sheet of sheets) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    const base = sheet.href ?? options.baseUrl;
    for (const rule of Array.from(rules)) {
      if (rule.type !== FONT_FACE_RULE) out.push(rule.cssText);
      else if (options.embedFonts) out.push(await inlineFontFace(rule.cssText, base, origin, options.toDataUrl));
    }
  }
  return out.join("\n");
}

/**
 * A deep copy of the document column for a standalone page: no controls,
 * nothing focusable or editable, and pictures held by the page (blob:) inlined.
 */
export async function cleanColumn(column: Element, toDataUrl: ToDataUrl): Promise<Element> {
  // The units' boxes are the live page's business: the file holds the blocks alone.
  const copy = unwrapUnits(column.cloneNode(true) as Element);
  for (const button of Array.from(copy.querySelectorAll("button"))) button.remove();
  // Bars left with nothing to say once their buttons are gone go too: a data
  // view's bare format name and rule, a code frame's empty bar. A bar with a
  // note (couldn't parse, too deep) or a language name stays.
  for (const bar of Array.from(copy.querySelectorAll(".pm-dataview__bar"))) {
    if (!bar.querySelector(".pm-dataview__err, .pm-dataview__note")) bar.remove();
  }
  for (const bar of Array.from(copy.querySelectorAll(".pm-code__bar"))) {
    if (bar.children.length === 0) bar.remove();
  }
  for (const el of [copy, ...Array.from(copy.querySelectorAll("[contenteditable], [tabindex]"))]) {
    el.removeAttribute("contenteditable");
    el.removeAttribute("tabindex");
  }
  await Promise.all(
    Array.from(copy.querySelectorAll("img")).map(async (img) => {
      const src = img.getAttribute("src") ?? "";
      if (!src.startsWith("blob:")) return;
      try {
        img.setAttribute("src", await toDataUrl(src));
      } catch {
        // The picture keeps its address.
      }
    }),
  );
  return copy;
}
