// The page's side of the rendering worker when the worker is stuck in one
// long step (a parse of hostile text): a newer render or a cancel it does
// not hear in time ends it, and what is still wanted starts on a fresh one.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FromWorker, RenderRequest, ToWorker } from "./protocol";
import type { RenderEvents } from "./client";

/** A rendering worker as the page sees one: what it was sent, and a way to answer. */
class FakeRenderWorker {
  static made: FakeRenderWorker[] = [];
  sent: ToWorker[] = [];
  terminated = false;
  onmessage: ((e: MessageEvent<FromWorker>) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  constructor() {
    FakeRenderWorker.made.push(this);
  }
  postMessage(m: ToWorker) {
    this.sent.push(m);
  }
  terminate() {
    this.terminated = true;
  }
  say(m: FromWorker) {
    this.onmessage?.({ data: m } as MessageEvent<FromWorker>);
  }
  /** The renders it was asked for, by text, warm-up left out. */
  renders() {
    return this.sent.flatMap((m) => (m.type === "render" && m.view !== 0 ? [m.request.source] : []));
  }
  idOf(source: string) {
    return this.sent.find((m) => m.type === "render" && m.request.source === source)!.id;
  }
}

const request = (source: string): RenderRequest => ({ source, lineOffset: 0, docDir: "", wiki: {}, held: [] });

function recorder() {
  const log: string[] = [];
  const events: RenderEvents = {
    unit: (u) => log.push(`unit ${u.key}`),
    restart: () => log.push("restart"),
    done: () => log.push("done"),
    error: (m) => log.push(`error ${m}`),
  };
  return { log, events };
}

const unit = (id: number, key: string): FromWorker => ({ type: "unit", id, unit: { key, line: 1, nodes: [] } });

describe("a stuck rendering worker", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.resetModules();
    FakeRenderWorker.made = [];
    vi.stubGlobal("Worker", FakeRenderWorker);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("is ended when it does not hear a newer render: the new document renders on a fresh worker, nothing of the old comes after", async () => {
    const { createRenderChannel } = await import("./client");
    const channel = createRenderChannel();
    const hostile = recorder();
    const cancelHostile = channel.render(request("hostile"), hostile.events);
    const [first] = FakeRenderWorker.made;
    const hostileId = first.idOf("hostile");
    first.say({ type: "heard", id: hostileId });
    first.say(unit(hostileId, "h1"));
    // The reader opens another document while the worker is in one long parse.
    cancelHostile();
    const next = recorder();
    channel.render(request("normal"), next.events);
    vi.advanceTimersByTime(399);
    expect(first.terminated).toBe(false);
    vi.advanceTimersByTime(1);
    expect(first.terminated).toBe(true);
    const second = FakeRenderWorker.made[1];
    expect(second.renders()).toEqual(["normal"]);
    const nextId = second.idOf("normal");
    second.say({ type: "heard", id: nextId });
    second.say(unit(nextId, "n1"));
    second.say({ type: "done", id: nextId, misses: [] });
    expect(next.log).toEqual(["unit n1", "done"]);
    // Whatever the old worker still had on its way is dropped.
    first.say(unit(hostileId, "h2"));
    expect(hostile.log).toEqual(["unit h1"]);
  });

  it("hands another view's render under way to the fresh worker, its units so far void", async () => {
    const { createRenderChannel } = await import("./client");
    const long = recorder();
    createRenderChannel().render(request("long"), long.events);
    const [first] = FakeRenderWorker.made;
    first.say({ type: "heard", id: first.idOf("long") });
    first.say(unit(first.idOf("long"), "l1"));
    createRenderChannel().render(request("other"), recorder().events);
    vi.advanceTimersByTime(400);
    expect(first.terminated).toBe(true);
    expect(FakeRenderWorker.made[1].renders().sort()).toEqual(["long", "other"]);
    expect(long.log).toEqual(["unit l1", "restart"]);
  });

  it("is kept while it hears in time, however long the render takes", async () => {
    const { createRenderChannel } = await import("./client");
    const channel = createRenderChannel();
    channel.render(request("one"), recorder().events);
    const [worker] = FakeRenderWorker.made;
    worker.say({ type: "heard", id: worker.idOf("one") });
    channel.render(request("two"), recorder().events);
    vi.advanceTimersByTime(100);
    worker.say({ type: "heard", id: worker.idOf("two") });
    vi.advanceTimersByTime(5000);
    expect(worker.terminated).toBe(false);
    expect(FakeRenderWorker.made).toHaveLength(1);
  });

  it("is kept while an ask for more units of a long render goes unheard", async () => {
    const { createRenderChannel } = await import("./client");
    const channel = createRenderChannel();
    channel.render({ ...request("long"), credit: 2 }, recorder().events);
    const [worker] = FakeRenderWorker.made;
    worker.say({ type: "heard", id: worker.idOf("long") });
    // The worker is in one long step of the render and hears nothing now.
    channel.more(2);
    vi.advanceTimersByTime(5000);
    expect(worker.sent.at(-1)).toMatchObject({ type: "more", units: 2 });
    expect(worker.terminated).toBe(false);
  });
});
