// The page's side of the rendering worker, with a stand-in worker whose
// answers the test sends: what is still on its way from the worker when a
// render is cancelled, or replaced by a newer one, never reaches the view.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { FromWorker, ToWorker, Unit } from "./protocol";

class StandInWorker {
  static last: StandInWorker | null = null;
  onmessage: ((e: { data: FromWorker }) => void) | null = null;
  onerror: ((e: unknown) => void) | null = null;
  readonly got: ToWorker[] = [];
  constructor() {
    StandInWorker.last = this;
  }
  postMessage(m: ToWorker) {
    this.got.push(m);
  }
  terminate() {}
  answer(m: FromWorker) {
    this.onmessage?.({ data: m });
  }
}

const unit = (line: number): Unit => ({ key: String(line), line, nodes: [] });

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

async function channelOverStandIn() {
  vi.resetModules();
  vi.stubGlobal("Worker", StandInWorker);
  const { createRenderChannel } = await import("./client");
  const channel = createRenderChannel();
  const render = (source: string) => {
    const seen: string[] = [];
    const cancel = channel.render(
      { source, lineOffset: 0, docDir: "", wiki: {}, held: [] },
      {
        unit: (u) => seen.push(`unit ${u.line}`),
        restart: () => seen.push("restart"),
        done: () => seen.push("done"),
        error: (e) => seen.push(`error ${e}`),
      },
    );
    const worker = StandInWorker.last!;
    const sent = worker.got.filter((m) => m.type === "render").at(-1)!;
    return { seen, cancel, id: sent.id, worker };
  };
  return { render };
}

describe("render channel over a worker", () => {
  it.each([
    ["cancelled", true, false],
    ["cancelled, then a newer one", true, true],
    ["replaced by a newer one", false, true],
  ])("drops what is still on its way for a render %s", async (_, cancel, newer) => {
    const { render } = await channelOverStandIn();
    const old = render("# Old");
    old.worker.answer({ type: "unit", id: old.id, unit: unit(1) });
    if (cancel) old.cancel();
    const fresh = newer ? render("# New") : null;
    // Sent by the worker before it saw the cancel or the newer render.
    old.worker.answer({ type: "unit", id: old.id, unit: unit(2) });
    old.worker.answer({ type: "done", id: old.id, misses: [] });
    expect(old.seen).toEqual(["unit 1"]);
    expect(old.worker.got.filter((m) => m.type === "cancel")).toEqual(cancel ? [{ type: "cancel", view: 1, id: old.id }] : []);
    if (!fresh) return;
    fresh.worker.answer({ type: "unit", id: fresh.id, unit: unit(1) });
    fresh.worker.answer({ type: "done", id: fresh.id, misses: [] });
    expect(fresh.seen).toEqual(["unit 1", "done"]);
  });
});
