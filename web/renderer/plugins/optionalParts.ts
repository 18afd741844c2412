// Most documents have neither raw HTML nor maths, and a worker (or page)
// that must first fetch and compile the code for both shows its first
// screen that much later. The parts are loaded before rendering a text that
// may need them, and the plugins take them from here.
import type { HtmlAndMath } from "./htmlAndMath";

let parts: HtmlAndMath | null = null;
let loading: Promise<void> | null = null;

/** The parts; a text that needs them was only rendered after they were loaded. */
export function htmlAndMath(): HtmlAndMath {
  if (!parts) throw new Error("The HTML and maths renderer is not loaded.");
  return parts;
}

/** For callers that render synchronously (tests, the benchmark) and import the parts themselves. */
export function provideHtmlAndMath(given: HtmlAndMath): void {
  parts = given;
}

export function loadHtmlAndMath(): Promise<void> {
  // A failed load is tried again by the next text that needs the parts.
  loading ??= import("./htmlAndMath").then(
    (m) => provideHtmlAndMath(m.htmlAndMath),
    (e: unknown) => {
      loading = null;
      throw e;
    },
  );
  return loading;
}

export function htmlAndMathLoaded(): boolean {
  return parts !== null;
}

// A fence whose language is "math" (its first backtick or tilde may be one of more).
const MATH_FENCE = /(?:```|~~~)[ \t]*math/;

/**
 * Whether rendering `source` may need the parts: raw HTML always starts
 * with "<", and maths comes from "$$" or a math fence (or from raw HTML's
 * classes, which the "<" covers). It may say yes for a text that needs
 * nothing; it never says no to one that does.
 */
export function mayNeedHtmlAndMath(source: string): boolean {
  return source.includes("<") || source.includes("$$") || MATH_FENCE.test(source);
}
