// The page shows what the worker's math step leaves in the tree; this is all
// of that step the page needs, so that the page's script does not carry KaTeX.

/** Element standing for one formula whose markup is KaTeX's own HTML. */
export const MATH_MARKUP_TAG = "pm-math";

export interface MathMarkupData {
  /** Class of KaTeX's outermost span: "katex" or "katex-display". */
  outerClass: string;
  /** Everything inside that span, exactly as KaTeX wrote it. */
  inner: string;
}
