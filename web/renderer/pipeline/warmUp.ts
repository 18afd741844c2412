// The first document with maths, code or a table pays for the engine
// compiling the code that renders them and for the maths fonts: on this
// kind of machine, a third of a second before its second screen. A short
// text using them all is rendered once beside the first document asked for,
// its result dropped, and the common maths fonts are fetched meanwhile.
import type { RenderRequest } from "./protocol";

export const WARM_UP: RenderRequest = {
  source: [
    "# Warm-up",
    "",
    "Some *emphasis*, **strong**, `code`, a [link](other.md), ~~gone~~ and maths $$a^2 + \\frac{b}{2}$$ inline.[^1]",
    "",
    "$$",
    "\\sum_{i=1}^{n} \\sqrt{x_i} = \\left( \\int_0^1 f(t)\\,dt \\right)",
    "$$",
    "",
    "| Left | Right |",
    "|:-----|------:|",
    "| 1    | 2.5   |",
    "",
    "- [ ] a task",
    "- [x] a done task",
    "",
    "> A quote with <kbd>Ctrl</kbd>.",
    "",
    "```js",
    "const answer = { value: 42 };",
    "```",
    "",
    "[^1]: A footnote.",
    "",
  ].join("\n"),
  lineOffset: 0,
  docDir: "",
  wiki: {},
  held: [],
};

const MATH_FONTS = ["1em KaTeX_Main", "italic 1em KaTeX_Math", "1em KaTeX_Size1", "1em KaTeX_Size2", "1em KaTeX_AMS"];

/** Fetches the maths fonts most formulas use; a failure leaves them to load when first drawn. */
export function preloadMathFonts(): void {
  const fonts = typeof document === "undefined" ? undefined : document.fonts;
  for (const font of MATH_FONTS) fonts?.load(font).catch(() => undefined);
}
