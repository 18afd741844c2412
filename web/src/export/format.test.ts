import { describe, expect, it } from "vitest";
import { assembleExport, escapeHtml, exportTitle } from "./format";

describe("export title", () => {
  it.each([
    ["notes.md", "notes"],
    ["guides/Report.MARKDOWN", "Report"],
    ["a/b/Tea & biscuits.Md", "Tea & biscuits"],
    ["draft.md.md", "draft.md"],
    ["data/readings.json", "readings.json"],
    ["notes.mdx", "notes.mdx"],
    ["folder/", "folder/"],
  ])("%s gives %s", (path, title) => {
    expect(exportTitle(path)).toBe(title);
  });

  it("escapes the four characters that markup gives meaning", () => {
    expect(escapeHtml(`Fish & "chips" <b>`)).toBe("Fish &amp; &quot;chips&quot; &lt;b&gt;");
  });
});

describe("exported file", () => {
  const column = '<article class="pm-doc"><h1 id="x">X</h1></article>';

  it("is written line by line, without a final line feed", () => {
    const text = assembleExport({ theme: "dark", title: "R&D <notes>", rules: ".a { color: red; }\n.b { }", wide: false, column });
    const lines = text.split("\n");
    expect(lines.slice(0, 8)).toEqual([
      "<!doctype html>",
      '<html data-theme="dark">',
      "<head>",
      '<meta charset="utf-8">',
      `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:">`,
      '<meta name="viewport" content="width=device-width, initial-scale=1">',
      "<title>R&amp;D &lt;notes&gt;</title>",
      "<style>",
    ]);
    expect(lines.slice(8, 10)).toEqual([".a { color: red; }", ".b { }"]);
    expect(lines[10]).toMatch(/^\/\*/);
    expect(lines[11]).toMatch(/\*\/$/);
    expect(lines.slice(12)).toEqual(["body { margin: 0; }", "", "</style>", "</head>", "<body>", column, "</body>", "</html>"]);
    expect(text.endsWith("</html>")).toBe(true);
  });

  it("lifts the column's width limit when wide", () => {
    const lines = assembleExport({ theme: "light", title: "t", rules: "", wide: true, column }).split("\n");
    expect(lines[1]).toBe('<html data-theme="light">');
    expect(lines[lines.indexOf("body { margin: 0; }") + 1]).toBe(".pm-doc { max-width: none; }");
  });

  it("never lets a rule's text close the style element", () => {
    const text = assembleExport({ theme: "light", title: "t", rules: '.x::after { content: "</style><b>"; }', wide: false, column });
    expect(text.match(/<\/style/gi)).toHaveLength(1);
  });
});
