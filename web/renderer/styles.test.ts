// @vitest-environment node
import { describe, expect, it } from "vitest";
import { transformSync } from "esbuild";

const sheets = import.meta.glob<string>(["./**/*.css", "../src/**/*.css"], { query: "?raw", import: "default", eager: true });

/** A stylesheet as the build minifies it (Vite hands CSS to esbuild). */
const built = (css: string) =>
  transformSync(css, {
    loader: "css",
    minify: true,
    target: ["es2020", "edge88", "firefox78", "chrome87", "safari14"],
  }).code;

describe("built styles", () => {
  // WebKit drops a text-decoration shorthand that names a line style, so
  // such an underline silently disappears in the reader.
  it("never give a line style through the text-decoration shorthand", () => {
    expect(Object.keys(sheets)).toContain("./styles.css");
    const offending = Object.entries(sheets).flatMap(([file, css]) =>
      (built(css).match(/text-decoration:[^;}]*\b(dotted|dashed|wavy|double|solid)\b/g) ?? []).map((m) => `${file}: ${m}`),
    );
    expect(offending).toEqual([]);
  });

  it("colour KaTeX's errors with the theme, over the colour it writes inline", () => {
    expect(built(sheets["./styles.css"])).toContain(".katex-error{color:var(--danger)!important}");
  });

  it("underline resolved wiki links with dots", () => {
    const rule = /\.pm-doc a \.pm-wikilink\{([^}]*)\}/.exec(built(sheets["./styles.css"]))?.[1] ?? "";
    expect(rule.split(";")).toEqual(expect.arrayContaining(["text-decoration-line:underline", "text-decoration-style:dotted"]));
  });
});
