import { useMemo } from "react";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import type { PluggableList } from "unified";
import { useReader, type ReaderContextValue } from "./context";
import { Unit, makeComponents, type MarkdownViewProps } from "./MarkdownView";
import { remarkWikiLinks, wikiTargets } from "./plugins/remark-wiki-links";
import { remarkSourceLines } from "./plugins/remark-source-lines";
import { remarkCallouts } from "./plugins/remark-callouts";
import { remarkChunkedParse } from "./plugins/remark-chunked-parse";
import { makeEntry } from "./pipeline/elements";
import { renderAll } from "./pipeline/renderAll";
import { uniqueHeadingIds } from "./headingIds";

// Kept apart from the page's view: the pages render in the worker, and
// importing the pipeline here would put all of it (parser, KaTeX, the HTML
// parser) into the pages' own script, which each page then loads at start.

/** The reader's markdown steps as a plugin list, for comparing with a plain markdown library. */
export function remarkPluginsFor(
  resolveWiki: ReaderContextValue["resolveWiki"],
  docDir: string,
  sourceLineOffset: number,
): PluggableList {
  return [
    remarkChunkedParse,
    remarkGfm,
    [remarkMath, { singleDollarTextMath: false }],
    remarkCallouts,
    [remarkWikiLinks, { resolve: (t: string) => resolveWiki(t, docDir), docDir }],
    [remarkSourceLines, { offset: sourceLineOffset }],
  ];
}

/**
 * The same document in one synchronous pass on the calling thread, for
 * callers that render to a string (the benchmark) and for the tests.
 */
export function MarkdownStatic({ source, sourceLineOffset = 0 }: Pick<MarkdownViewProps, "source" | "sourceLineOffset">) {
  const { resolveWiki, docDir, openExternal, onLink } = useReader();
  const components = useMemo(() => makeComponents(openExternal, onLink), [openExternal, onLink]);
  const wiki: Record<string, string | null> = {};
  for (const target of wikiTargets(source)) wiki[target] = resolveWiki(target, docDir);
  const { units } = renderAll({ source, lineOffset: sourceLineOffset, docDir, wiki, held: [] });
  const entries = uniqueHeadingIds(units.map((u, i) => makeEntry(u.key, String(i), u.nodes ?? [], u.line, components)), components);
  return <>{entries.map((e) => <Unit key={e.reactKey} element={e.element} />)}</>;
}
