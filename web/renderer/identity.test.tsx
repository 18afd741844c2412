import { describe, expect, it } from "vitest";
import { act, Fragment } from "react";
import Markdown from "react-markdown";
import rehypeRaw from "rehype-raw";
import rehypeKatex from "rehype-katex";
import rehypeSanitize from "rehype-sanitize";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { unified } from "unified";
import { makeDoc, makeReferenceDoc } from "../../bench/renderer/make-doc.mjs";
import { treeDigest } from "../../bench/renderer/tree-digest.mjs";
import { makeComponents } from "./MarkdownView";
import { MarkdownStatic, remarkPluginsFor } from "./MarkdownStatic";
import { parseInPieces, splitBlocks } from "./plugins/remark-chunked-parse";
import { renderAll } from "./pipeline/renderAll";
import { makeEntry } from "./pipeline/elements";
import { rehypeSinglePrefix } from "./plugins/rehype-single-prefix";
import { rehypeLowerCaseSchemes } from "./plugins/rehype-lower-case-schemes";
import { rehypeInlinePictures } from "./plugins/rehype-inline-pictures";
import { rehypeTagFilter } from "./plugins/rehype-tag-filter";
import { rehypeUniqueHeadingIds, uniqueHeadingIds } from "./headingIds";
import { sanitizeSchema, urlTransform } from "./sanitize";
import { makeContext, mount, mountComplete } from "./testing";
import { unwrapUnits } from "./MarkdownView";

const processor = unified().use(remarkParse).use(remarkGfm).use(remarkMath, { singleDollarTextMath: false });
const parse = (text: string) => processor.parse(text);

// Documents whose blocks run across blank lines, or refer across them.
const tricky: Record<string, string> = {
  "loose lists": "- a\n\n- b\n\n1. x\n\n2. y\n\nafter\n\n* c\n\n  continued\n\nend",
  fences: "```js\nlet a;\n\nnot code outside\n```\n\n~~~\nx\n\n~~~~\n\ny\n\n```a`b```\n\nz",
  "unclosed fence": "text\n\n```\nopen\n\nstill code\n",
  math: "$$\nx\n\ny\n$$\n\n$$inline$$ text\n\n$$ z\n\nw\n$$\n\nq",
  "html blocks": "<pre>\na\n\nb\n</pre>\n\n<!-- c\n\nd -->\n\n<details>\n<summary>s</summary>\n\ninner\n\n</details>\n\n<script>\n\nx\n</script>\n\nafter",
  references: "[a][r] and [^1]\n\npara\n\n[r]: /url 'T'\n\nmore [b][R]\n\n[^1]: foot\n\n    second\n\nend [^1]",
  "definition-like line in code": "```\n[zz]: /x\n```\n\nuse [q][zz]\n\nnext",
  quotes: "> a\n>\n> b\n\nc\n\n> d\n\ne",
  "setext and tables": "a\n===\n\nb\n---\n\n| h |\n|---|\n| 1 |\n\nt",
  crlf: "a\r\n\r\n- b\r\n\r\n- c\r\n\r\nd\r\n",
};

// More than the first piece holds: what stands before it and after it is parsed apart.
const FILLER = Array.from({ length: 12 }, (_, i) => `Filler paragraph ${i} that only takes room, so that the text is cut here and there.`).join("\n\n");
const across = (before: string, after: string) => `${before}\n\n${FILLER}\n\n${after}\n`;

// Definitions the parser finds where a look at the lines alone does not.
const definitions: Record<string, string> = {
  "reference link inside a footnote": across("Text[^1] and more.", "[^1]: See [docs] and [the guide][guide].\n\n[docs]: https://example.org/docs\n\n[guide]: https://example.org/guide"),
  "definition in a list item": across("See [foo] and [Foo][foo].", "- item\n- [foo]: https://example.org/foo 'T'"),
  "definition in an ordered list item": across("1. [foo]: https://example.org/foo", "Use [foo]."),
  "definition in a block quote": across("> [foo]: https://example.org/foo\n>\n> quoted", "Use [FOO]."),
  "definition in a list in a block quote": across("> - [foo]: https://example.org/foo", "Use [foo]."),
  "label broken over two lines": across("[foo\nbar]: https://example.org/fb", "Use [Foo Bar] and [foo\n  bar]."),
  "label broken over two lines in a block quote": across("> [foo\n> bar]: https://example.org/fb", "> Use [foo\n> bar].\n\nAnd [foo bar]."),
  "footnote definition in a list item": across("A note[^a].", "- [^a]: In a list, with [foo].\n\n[foo]: /foo"),
  "label only in code": across("```\n[foo]: /not\n```", "Use [foo]."),
  "label only in a comment": across("<!--\n\n[foo]: /not\n\n-->", "Use [foo]."),
};
const fuzzed = (seed: number) => makeReferenceDoc(seed, 5 * 1024);

describe("piecewise parsing", () => {
  it.each([...Object.entries(definitions), ...[1, 2, 3, 4, 5, 6].map((s) => [`fuzzed ${s}`, fuzzed(s)])])("%s parses as the whole text does", (_name, text) => {
    expect(JSON.stringify(parseInPieces(text, parse, 1))).toBe(JSON.stringify(parse(text)));
  });

  it.each(Object.entries(tricky))("%s parses as the whole text does", (_name, text) => {
    expect(JSON.stringify(parseInPieces(text, parse, 1))).toBe(JSON.stringify(parse(text)));
  });

  it("cuts only at safe blank lines", () => {
    expect(splitBlocks("a\n\nb\n\n- c\n\n- d\n\n```\n\ne\n```\n\nf", 1).map((p) => p.text)).toEqual([
      "a\n\n",
      "b\n\n- c\n\n- d\n\n",
      "```\n\ne\n```\n\n",
      "f",
    ]);
  });

  it("parses a generated document as the whole text does", () => {
    const doc = makeDoc(7, 60 * 1024);
    expect(splitBlocks(doc).length).toBeGreaterThan(2);
    expect(JSON.stringify(parseInPieces(doc, parse))).toBe(JSON.stringify(parse(doc)));
  }, 30_000);
});

/** The rendered DOM in a form that ignores only how style text is spelled. */
function canonical(node: Node): unknown {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent;
  if (node.nodeType !== Node.ELEMENT_NODE) return null;
  const el = node as HTMLElement;
  const attrs = [...el.attributes]
    .map((a) => [a.name, a.name === "style" ? el.style.cssText : a.value])
    .sort((x, y) => (x[0] < y[0] ? -1 : 1));
  return [el.namespaceURI, el.tagName, attrs, [...el.childNodes].map(canonical).filter((c) => c !== null)];
}

function Reference({ source }: { source: string }) {
  const ctx = makeContext();
  return (
    <Markdown
      remarkPlugins={remarkPluginsFor(ctx.resolveWiki, ctx.docDir, 0).slice(1)}
      rehypePlugins={[rehypeTagFilter, rehypeRaw, rehypeSinglePrefix, rehypeLowerCaseSchemes, [rehypeSanitize, sanitizeSchema], rehypeInlinePictures, rehypeKatex, rehypeUniqueHeadingIds]}
      components={makeComponents(ctx.openExternal, ctx.onLink)}
      urlTransform={urlTransform}
    >
      {source}
    </Markdown>
  );
}

describe("rendered page", () => {
  const docs: Record<string, string> = {
    "math in headings": "## Energy $$E = mc^2 < \\infty$$ & more\n\ntext",
    "math and errors": "Inline $$a^2$$, display:\n\n$$\n\\frac{1}{2}\n$$\n\n```math\nx\n```\n\nbad $$\\frac{$$ and $$\\htmlClass{a}{b}$$",
    "no raw HTML": "# T\n\n| a | b |\n|:-:|--|\n| 1 | 2 |\n\n- [x] t\n\nfn[^1]\n\n[^1]: n\n\n> q\n\n***\n\n~~s~~ https://x.org",
    "raw HTML": "<details><summary>s</summary>\n\n*in*\n\n</details>\n\n<kbd>K</kbd> <div id=a>d</div>",
    "raw HTML left open": "a <b>bold\n\nnext <i>x</i>\n\n<div>\n\n# h\n\n</div>\n\nend <!-- c --> y\n\n<p>z",
    "raw HTML closing nothing": "</div>\n\ntext <i>a</i>\n\n<em>e</em>",
    "raw table around markdown": "<table><tr><td>\n\n*x*\n\n</td></tr></table>\n\nafter",
    "raw HTML in a table": "| <b>c</b> |\n|---|\n| <br> |\n\nafter",
    "raw text element": "<textarea>\n\n<b>t</b>\n\n</textarea>\n\nafter",
    "comment over blocks": "<!-- open\n\nstill\n\n-->after\n\nmore",
    "equal headings": "# Notes\n\ntext\n\n## Notes\n\n> # Notes\n\n# Notes 1\n\n- ## notes\n\n<div>\n\n## Notes\n\n</div>\n\n# $$x$$\n\n# x",
    callouts: "> [!NOTE]\n> GitHub's note\n\npara\n\n> [!faq]- Folded *title*\n> one\n>\n> > [!tip]+\n> > nested\n\n- > [!recipe]\n  > unknown\n\nnote[^c]\n\n[^c]: > [!warning] In a footnote\n    > text",
    "raw HTML left open before the footnotes": "<div class=\"note\">\n\ntext[^1]\n\n[^1]: n",
    ...definitions,
    ...Object.fromEntries([1, 2, 3].map((s) => [`fuzzed ${s}`, fuzzed(s)])),
    generated: makeDoc(11, 12 * 1024),
    "generated without raw HTML": makeDoc(12, 12 * 1024).replace(/<\/?(kbd|details|summary)>/g, ""),
  };

  // React keeps adjacent strings as separate text nodes where the HTML
  // round trip joins them; the markup is the same. Joined on copies, since
  // React still owns the nodes.
  const joined = (el: HTMLElement) => {
    const copy = unwrapUnits(el.cloneNode(true));
    copy.normalize();
    return canonical(copy);
  };

  /** Every safe place a cut: the most pieces, and the most places to get wrong. */
  function FinelyCut({ source }: { source: string }) {
    const ctx = makeContext();
    const components = makeComponents(ctx.openExternal, ctx.onLink);
    const { units } = renderAll({ source, lineOffset: 0, docDir: "", wiki: {}, held: [] }, undefined, (t) => splitBlocks(t, 1));
    const entries = uniqueHeadingIds(units.map((u, i) => makeEntry(u.key, String(i), u.nodes ?? [], u.line, components)), components);
    return <>{entries.map((e) => <Fragment key={e.reactKey}>{e.element}</Fragment>)}</>;
  }

  it.each(Object.entries(docs))("%s is the same as with the plain pipeline", async (_name, source) => {
    const plain = await mount(<Reference source={source} />);
    await act(async () => {});
    const expected = joined(plain.container);
    plain.unmount();
    // Through the render loop (in the page here: jsdom has no workers), in one pass, and cut at every safe place.
    const progressive = await mountComplete(source);
    expect(joined(progressive.container)).toEqual(expected);
    progressive.unmount();
    for (const node of [<MarkdownStatic source={source} />, <FinelyCut source={source} />]) {
      const view = await mount(node);
      expect(joined(view.container)).toEqual(expected);
      view.unmount();
    }
  }, 60_000);
});

describe("piecewise render against the whole text in one piece", () => {
  const nodes = (source: string, split?: "whole" | ((t: string) => ReturnType<typeof splitBlocks>)) => {
    const request = { source, lineOffset: 0, docDir: "", wiki: {}, held: [] };
    const whole = split === "whole" ? (t: string) => [{ text: t, line: 0, offset: 0 }] : split;
    return treeDigest(renderAll(request, undefined, whole).units.flatMap((u) => u.nodes ?? []));
  };

  // Seeded, so a failure names the text that shows it.
  it.each(Array.from({ length: 40 }, (_, i) => i + 100))("fuzzed document %i gives the same tree, cut as the view cuts it and at every safe place", (seed) => {
    const source = makeReferenceDoc(seed, 3 * 1024 + (seed % 7) * 1024);
    const expected = nodes(source, "whole");
    expect(nodes(source)).toBe(expected);
    expect(nodes(source, (t) => splitBlocks(t, 1))).toBe(expected);
  });
});
