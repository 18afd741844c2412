// Each plugin over its fixture folders, as the remark and rehype projects
// test theirs: fixtures/<plugin>/<case>/input.md is parsed as GFM, run through
// the plugin alone (with the raw HTML step where the plugin works on it) and
// written out as HTML, which must be output.html. `npx vitest run -u` writes
// the outputs instead (and a new case's at its first run): read each one
// before committing it.
import type { Root } from "hast";
import type { Root as MdastRoot } from "mdast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { toHast } from "mdast-util-to-hast";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { renderToStaticMarkup } from "react-dom/server";
import rehypeRaw from "rehype-raw";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified, type PluggableList } from "unified";
import { describe, expect, it } from "vitest";
import { rehypeInlinePictures } from "./rehype-inline-pictures";
import { rehypeLowerCaseSchemes } from "./rehype-lower-case-schemes";
import { rehypeSinglePrefix } from "./rehype-single-prefix";
import { rehypeTagFilter } from "./rehype-tag-filter";
import { remarkCallouts } from "./remark-callouts";
import { remarkSourceLines } from "./remark-source-lines";
import { remarkWikiLinks } from "./remark-wiki-links";

// The folder's index, as the page's would answer for a document in notes/.
const WIKI: Record<string, string> = {
  setup: "guides/setup.md",
  index: "index.md",
  "field notes": "notes/field notes.md",
};

const PLUGINS: Record<string, { remark?: PluggableList; rehype?: PluggableList }> = {
  "remark-callouts": { remark: [remarkCallouts] },
  "remark-source-lines": { remark: [[remarkSourceLines, { offset: 3 }]] },
  "remark-wiki-links": { remark: [[remarkWikiLinks, { resolve: (t: string) => WIKI[t] ?? null, docDir: "notes" }]] },
  "rehype-inline-pictures": { rehype: [rehypeInlinePictures] },
  "rehype-lower-case-schemes": { rehype: [rehypeRaw, rehypeLowerCaseSchemes] },
  "rehype-single-prefix": { rehype: [rehypeRaw, rehypeSinglePrefix] },
  "rehype-tag-filter": { rehype: [rehypeTagFilter, rehypeRaw] },
};

function render(markdown: string, { remark = [], rehype = [] }: (typeof PLUGINS)[string]): string {
  const markdownSteps = unified().use(remarkParse).use(remarkGfm).use(remark);
  const hast = toHast(markdownSteps.runSync(markdownSteps.parse(markdown)) as MdastRoot, { allowDangerousHtml: true }) as Root;
  const tree = unified().use(rehype).runSync(hast) as Root;
  return renderToStaticMarkup(toJsxRuntime(tree, { Fragment, jsx, jsxs })) + "\n";
}

const files = import.meta.glob<string>("./fixtures/*/*/input.md", { query: "?raw", import: "default", eager: true });

describe.each(Object.entries(PLUGINS))("%s", (plugin, steps) => {
  const cases = Object.keys(files)
    .filter((path) => path.startsWith(`./fixtures/${plugin}/`) && path.endsWith("/input.md"))
    .map((path) => path.split("/")[3])
    .sort();
  it("has fixtures", () => expect(cases.length).toBeGreaterThan(0));
  it.each(cases)("%s", async (name) => {
    const at = `./fixtures/${plugin}/${name}`;
    await expect(render(files[`${at}/input.md`], steps)).toMatchFileSnapshot(`${at}/output.html`);
  });
});
