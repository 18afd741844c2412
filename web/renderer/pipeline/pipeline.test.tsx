import { describe, expect, it } from "vitest";
import { act, useState } from "react";
import { flushSync } from "react-dom";
import { makeDoc } from "../../../bench/renderer/make-doc.mjs";
import { MarkdownView } from "../MarkdownView";
import { MarkdownStatic } from "../MarkdownStatic";
import { makeContext, mount, mountComplete } from "../testing";
import { createRenderChannel, type RenderEvents } from "./client";
import { renderAll } from "./renderAll";
import type { RenderRequest, Unit } from "./protocol";
import { PLAIN_NOTES } from "./plainPiece";
import { FAILED } from "./parseAhead";

const request = (source: string, over: Partial<RenderRequest> = {}): RenderRequest => ({
  source,
  lineOffset: 0,
  docDir: "",
  wiki: {},
  held: [],
  ...over,
});

type Log = Array<["unit", Unit] | ["restart"] | ["done", string[]] | ["error", string]>;

/** Runs one render on a channel; `log` records every event, `settled` resolves at done or error. */
function start(channel: ReturnType<typeof createRenderChannel>, req: RenderRequest) {
  const log: Log = [];
  let settle!: () => void;
  const settled = new Promise<void>((r) => (settle = r));
  const events: RenderEvents = {
    unit: (u) => log.push(["unit", u]),
    restart: () => log.push(["restart"]),
    done: (m) => (log.push(["done", m]), settle()),
    error: (e) => (log.push(["error", e]), settle()),
  };
  const cancel = channel.render(req, events);
  return { log, settled, cancel };
}

const doc = makeDoc(31, 60 * 1024);

describe("render channel", () => {
  it("sends the pieces in document order, the footnotes last, then done", async () => {
    const run = start(createRenderChannel(), request(doc));
    await run.settled;
    const units = run.log.filter((e) => e[0] === "unit").map((e) => e[1] as Unit);
    expect(units.length).toBeGreaterThan(5);
    const lines = units.map((u) => u.line);
    expect(lines.slice(0, -1)).toEqual([...lines.slice(0, -1)].sort((a, b) => a - b));
    expect(JSON.stringify(units.at(-1)!.nodes)).toContain("footnotes");
    expect(run.log.at(-1)?.[0]).toBe("done");
  }, 60_000);

  it("drops a render at once when a newer one starts: nothing of the old arrives after", async () => {
    const channel = createRenderChannel();
    const old = start(channel, request(doc));
    while (old.log.length === 0) await new Promise((r) => setTimeout(r, 1));
    old.cancel();
    const seen = old.log.length;
    const fresh = start(channel, request("# New\n\ntext"));
    await fresh.settled;
    await new Promise((r) => setTimeout(r, 50));
    expect(old.log.length).toBe(seen);
    expect(fresh.log.map((e) => e[0])).toEqual(["unit", "done"]);
  }, 60_000);

  it("reports a failure inside the pipeline as an error, not as a document", async () => {
    const run = start(createRenderChannel(), request("see [[x]]", { wiki: null as never }));
    await run.settled;
    expect(run.log).toHaveLength(1);
    expect(run.log[0][0]).toBe("error");
  });
});

describe("text nested deeper than the stack", () => {
  // Deep enough that the parse itself, or a step after it, runs out of stack.
  it.each([4000, 8000])("%i block quotes deep: shown as text with a note, and the rest renders", (depth) => {
    const quotes = `${"> ".repeat(depth)}deep`;
    const { units } = renderAll(request(`# Title\n\n${quotes}\n\n## After\n\nThe rest.\n`, {}), undefined);
    const all = JSON.stringify(units.map((u) => u.nodes));
    expect(all).toContain(PLAIN_NOTES[FAILED]);
    expect(all).toContain(quotes);
    expect(all).toContain('"value":"The rest."');
  });
});

describe("reload after an edit", () => {
  const lines = doc.split("\n");
  const middle = Math.floor(lines.length / 2) + lines.slice(Math.floor(lines.length / 2)).findIndex((l) => /^[A-Z]/.test(l));
  const edited = [...lines.slice(0, middle), `${lines[middle]} One more sentence.`, ...lines.slice(middle + 1)].join("\n");
  const grown = [...lines.slice(0, middle), "An inserted paragraph.", "", ...lines.slice(middle)].join("\n");

  it.each([
    ["a line changed in place", edited],
    ["two lines inserted", grown],
  ])("%s: only the pieces around it are parsed and sent again", (_name, next) => {
    const first = renderAll(request(doc));
    const held = first.units.map((u) => u.key);
    const again = renderAll(request(next, { held }), first.memo);
    const fresh = renderAll(request(next));
    // Everything else is held; the footnotes come last and are sent again
    // only when their numbering or text changed.
    const sent = again.units.filter((u) => u.nodes);
    expect(again.parsed).toBeLessThanOrEqual(2);
    expect(sent.length).toBeLessThanOrEqual(2);
    expect(again.units.map((u) => [u.key, u.line])).toEqual(fresh.units.map((u) => [u.key, u.line]));
  }, 60_000);

  it("a reference defined anew at the end makes its link in a piece whose text did not change", () => {
    const use = `${lines.slice(0, middle).join("\n")}\n\nSee [the later note][later-note].\n\n${lines.slice(middle).join("\n")}`;
    const defined = `${use}\n\n[later-note]: https://example.org/later\n`;
    const first = renderAll(request(use));
    const again = renderAll(request(defined, { held: first.units.map((u) => u.key) }), first.memo);
    const fresh = renderAll(request(defined));
    expect(again.units.map((u) => [u.key, u.line])).toEqual(fresh.units.map((u) => [u.key, u.line]));
    const link = again.units.find((u) => JSON.stringify(u.nodes ?? []).includes("https://example.org/later"));
    expect(JSON.stringify(link?.nodes)).toContain("the later note");
  }, 60_000);

  it("keeps the page's elements of unchanged pieces and ends with the page a fresh render gives", async () => {
    const ctx = makeContext();
    const view = await mountComplete(doc, ctx);
    const firstHeading = view.container.querySelector("h2");
    const lastTable = [...view.container.querySelectorAll("table")].at(-1);
    let finish!: () => void;
    const complete = new Promise<void>((r) => (finish = r));
    await view.rerender(<MarkdownView source={grown} onComplete={finish} />);
    await act(() => complete);
    expect(view.container.querySelector("h2")).toBe(firstHeading);
    expect([...view.container.querySelectorAll("table")].at(-1)).toBe(lastTable);
    const fresh = await mount(<MarkdownStatic source={grown} />, ctx);
    expect(view.container.innerHTML).toBe(fresh.container.innerHTML);
    fresh.unmount();
    view.unmount();
  }, 60_000);
});

describe("MarkdownView", () => {
  it("stops a render whose text changed within its own commit: nothing of the old text comes after the new", async () => {
    // The new text commits at once from the old render's progress report,
    // so the old render's effect is cleaned up while its slice is still running.
    let finish!: () => void;
    const complete = new Promise<void>((r) => (finish = r));
    function Switcher() {
      const [source, setSource] = useState(doc);
      const progress = () => {
        if (source === doc) flushSync(() => setSource("# Small note\n\nJust this."));
      };
      return <MarkdownView source={source} onProgress={progress} onComplete={source === doc ? undefined : finish} />;
    }
    const view = await mount(<Switcher />);
    await act(() => complete);
    await act(() => new Promise((r) => setTimeout(r, 300)));
    expect(view.container.textContent).toBe("Small note\nJust this.");
    view.unmount();
  });

  it("hands a rendering failure to onError, or shows its message when no one takes it", async () => {
    const ctx = makeContext({ resolveWiki: () => 42 as never });
    const errors: string[] = [];
    const taken = await mount(<MarkdownView source="see [[x]]" onError={(m) => errors.push(m)} />, ctx);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(errors).toHaveLength(1);
    taken.unmount();
    const shown = await mount(<MarkdownView source="see [[x]]" />, ctx);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(shown.container.querySelector("[role=alert]")?.textContent).toBe(errors[0]);
    shown.unmount();
  });
});
