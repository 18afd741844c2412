// Times MarkdownView (rendered to a string with react-dom/server) against
// markdown-it (html and linkify on) on the same documents, in one run, and
// splits the pipeline's time by stage. Prints medians and ratios.
// Run with `node bench/renderer/run.mjs`.
import { performance } from "node:perf_hooks";
import { renderToString } from "react-dom/server";
import MarkdownIt from "markdown-it";
import { unified, type Plugin } from "unified";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import rehypeSanitize from "rehype-sanitize";
import { MarkdownStatic } from "../../web/renderer/MarkdownStatic";
import { renderAll } from "../../web/renderer/pipeline/renderAll";
import { ReaderContext, type ReaderContextValue } from "../../web/renderer/context";
import { sanitizeSchema } from "../../web/renderer/sanitize";
import { remarkWikiLinks } from "../../web/renderer/plugins/remark-wiki-links";
import { remarkSourceLines } from "../../web/renderer/plugins/remark-source-lines";
import { rehypeSinglePrefix } from "../../web/renderer/plugins/rehype-single-prefix";
import { parseInPieces, remarkChunkedParse, splitBlocks } from "../../web/renderer/plugins/remark-chunked-parse";
import { rehypeRawWhenNeeded } from "../../web/renderer/plugins/rehype-raw-when-needed";
import { rehypeKatexMarkup } from "../../web/renderer/plugins/rehype-katex-markup";
import { makeDoc, makeReferenceDoc } from "./make-doc.mjs";
import { treeDigest } from "./tree-digest.mjs";

const ctx: ReaderContextValue = {
  fileAccess: { assetUrl: async () => "" },
  docDir: "",
  docRel: "bench.md",
  theme: "light",
  openExternal: () => {},
  onLink: () => {},
  resolveWiki: (t) => (t.length % 2 ? `notes/${t}.md` : null),
};

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Milliseconds of processor time this process has used, in every thread. */
function cpuMs(): number {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1000;
}

/**
 * Medians of both renderers over `runs` rounds, timed alternately so that a
 * busy machine slows both alike, and the median of the per-round ratios; in
 * wall-clock time and in processor time, which other programs on a shared
 * machine disturb far less.
 */
function timePair(runs: number, base: () => unknown, ours: () => unknown) {
  // Warm-up: first-use costs (KaTeX's tables, highlight.js grammars) are not per document.
  base();
  ours();
  const collect = (globalThis as { gc?: () => void }).gc ?? (() => {});
  const wall = { a: [] as number[], b: [] as number[], r: [] as number[] };
  const cpu = { a: [] as number[], b: [] as number[], r: [] as number[] };
  const measure = (fn: () => unknown, times: number) => {
    collect();
    const t = performance.now();
    const c = cpuMs();
    for (let k = 0; k < times; k++) fn();
    return [(performance.now() - t) / times, (cpuMs() - c) / times];
  };
  for (let i = 0; i < runs; i++) {
    const [wa, ca] = measure(base, 3);
    const [wb, cb] = measure(ours, 1);
    wall.a.push(wa);
    wall.b.push(wb);
    wall.r.push(wb / wa);
    cpu.a.push(ca);
    cpu.b.push(cb);
    cpu.r.push(cb / ca);
  }
  const sum = (x: typeof wall) => ({ base: median(x.a), ours: median(x.b), ratio: median(x.r) });
  return { wall: sum(wall), cpu: sum(cpu) };
}

// Stage marks: transformers that only record when they ran. Each is its own
// function, since unified merges repeated uses of one plugin.
const marks: Array<[string, number]> = [];
const mark = (name: string): Plugin => () => () => {
  marks.push([name, performance.now()]);
};

function stages(text: string): Record<string, number> {
  const proc = unified()
    .use(remarkParse)
    .use(remarkChunkedParse)
    .use(remarkGfm)
    .use(remarkMath, { singleDollarTextMath: false })
    .use(mark("parsed"))
    .use(remarkWikiLinks, { resolve: (t: string) => ctx.resolveWiki(t, ""), docDir: "" })
    .use(remarkSourceLines, { offset: 0 })
    .use(mark("remark"))
    .use(remarkRehype, { allowDangerousHtml: true })
    .use(mark("to-hast"))
    .use(rehypeRawWhenNeeded)
    .use(mark("raw"))
    .use(rehypeSinglePrefix)
    .use(rehypeSanitize, sanitizeSchema)
    .use(mark("sanitize"))
    .use(rehypeKatexMarkup)
    .use(mark("katex"));
  marks.length = 0;
  const t0 = performance.now();
  const tree = proc.parse(text);
  const tParse = performance.now();
  proc.runSync(tree);
  const out: Record<string, number> = { parse: tParse - t0 };
  let prev = tParse;
  for (const [name, t] of marks) {
    if (name === "parsed") {
      prev = t;
      continue;
    }
    out[name] = t - prev;
    prev = t;
  }
  return out;
}

export function main() {
  const md = new MarkdownIt({ html: true, linkify: true });
  const docs: Array<[string, string, number]> = [
    ["200 KB", makeDoc(20260105, 200 * 1024), 7],
    ["2 MB", makeDoc(20260106, 2 * 1024 * 1024), 3],
  ];
  const lines: string[] = [];
  // PM_BENCH_ONLY=200 runs just the smaller document while iterating.
  const only = process.env.PM_BENCH_ONLY;
  console.log(`node ${process.version}`);
  for (const [name, text, runs] of docs.filter(([n]) => !only || n.startsWith(only))) {
    const { wall, cpu } = timePair(
      runs,
      () => md.render(text),
      () =>
        renderToString(
          <ReaderContext.Provider value={ctx}>
            <MarkdownStatic source={text} />
          </ReaderContext.Provider>,
        ),
    );
    const split = stages(text);
    // The piecewise parse must give the very tree of the single parse.
    const plain = unified().use(remarkParse).use(remarkGfm).use(remarkMath, { singleDollarTextMath: false });
    const tSingle = performance.now();
    const single = JSON.stringify(plain.parse(text));
    const singleMs = performance.now() - tSingle;
    const same = JSON.stringify(parseInPieces(text, (t) => plain.parse(t))) === single;
    const pipeline = Object.values(split).reduce((a, b) => a + b, 0);
    // The pieces the worker sends, joined, must be the tree of the whole text in one piece.
    const request = { source: text, lineOffset: 0, docDir: "", wiki: {}, held: [] };
    const nodes = (units: Array<{ nodes?: unknown[] }>) => JSON.stringify(units.flatMap((u) => u.nodes ?? []));
    const samePieces = nodes(renderAll(request).units) === nodes(renderAll(request, undefined, (t) => [{ text: t, line: 0, offset: 0 }]).units);
    const line = [
      `${name} (medians of ${runs} alternating rounds)`,
      `  wall: markdown-it ${wall.base.toFixed(1)} ms, MarkdownView ${wall.ours.toFixed(0)} ms, ratio ${wall.ratio.toFixed(1)}x`,
      `  cpu:  markdown-it ${cpu.base.toFixed(1)} ms, MarkdownView ${cpu.ours.toFixed(0)} ms, ratio ${cpu.ratio.toFixed(1)}x`,
      `  stages (one run): ${Object.entries(split)
        .map(([k, v]) => `${k} ${v.toFixed(0)} ms`)
        .join(", ")}, React and the rest ~${Math.max(0, wall.ours - pipeline).toFixed(0)} ms`,
      `  single-piece parse ${singleMs.toFixed(0)} ms; piecewise tree identical: ${same}; worker pieces identical to one piece: ${samePieces}`,
    ];
    console.log(line.join("\n"));
    lines.push(...line);
  }
  // Definitions, footnotes and raw HTML placed across the cuts, cut as the
  // view cuts them and at every safe place: each must give the tree of the
  // whole text in one piece.
  const seeds = Array.from({ length: 30 }, (_, i) => 7000 + i);
  const whole = (t: string) => [{ text: t, line: 0, offset: 0 }];
  const tree = (text: string, split?: (t: string) => Array<{ text: string; line: number; offset: number }>) =>
    treeDigest(renderAll({ source: text, lineOffset: 0, docDir: "", wiki: {}, held: [] }, undefined, split).units.flatMap((u) => u.nodes ?? []));
  const differ = seeds.filter((seed) => {
    const text = makeReferenceDoc(seed, 24 * 1024);
    const expected = tree(text, whole);
    return tree(text) !== expected || tree(text, (t) => splitBlocks(t, 1)) !== expected;
  });
  const fuzz = `fuzzed reference documents (${seeds.length} of 24 KB): ${seeds.length - differ.length} identical to one piece${differ.length ? `; differ: seeds ${differ.join(", ")}` : ""}`;
  console.log(fuzz);
  lines.push(fuzz);
  return lines;
}
