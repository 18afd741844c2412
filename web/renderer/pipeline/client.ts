// The page's side of the rendering worker: one worker for the page, renders
// addressed by view and id, and the same loop on the page's own thread where
// no worker can run (the test environment) or the worker failed to start.
import type { FromWorker, RenderRequest, ToWorker, Unit } from "./protocol";
import type { LoopOptions } from "./loop";
import { WARM_UP, preloadMathFonts } from "./warmUp";
import { errorMessage } from "../errorMessage";

export interface RenderEvents {
  unit(unit: Unit): void;
  /** The units so far are void; the whole text follows as one. */
  restart(): void;
  done(misses: string[]): void;
  error(message: string): void;
}

interface Running {
  view: number;
  request: RenderRequest;
  events: RenderEvents;
  /** Whether units of it arrived: a render taken up afresh voids them first. */
  delivered: boolean;
}

const running = new Map<number, Running>();
let send: ((m: ToWorker) => void) | null = null;
/**
 * How long the worker may take to hear a newer render or a cancel. It
 * looks at its messages between short runs of work; one that does not
 * hear in this time is in one long step (a parse of hostile text, say)
 * and is ended, so that the next document does not wait behind it.
 */
const HEAR_WITHIN_MS = 400;
/**
 * The worker while it runs: ended and started afresh when it does not
 * hear in time. `alive` once it has answered anything: a worker still
 * loading its code is not stuck.
 */
let current: { worker: Worker; alive: boolean; unheard: Set<number>; watch: ReturnType<typeof setTimeout> | null } | null = null;
let nextId = 1;
let nextView = 1;
/**
 * Set once the worker has started; run at the first answer to the first
 * render, so that neither its work nor its fetches delay the first screen.
 */
let warmUp: (() => void) | null = null;

function deliver(m: FromWorker) {
  const warm = warmUp;
  warmUp = null;
  warm?.();
  if (m.type === "heard") return;
  const run = running.get(m.id);
  if (!run) return;
  if (m.type === "unit") {
    run.delivered = true;
    run.events.unit(m.unit);
  } else if (m.type === "restart") run.events.restart();
  else {
    running.delete(m.id);
    if (heldHuge && running.size === 0) restAfterHuge();
    if (m.type === "done") run.events.done(m.misses);
    else run.events.error(m.message);
  }
}

// The loop is loaded only when the page itself must render: statically
// imported, the whole pipeline would be part of the page's script, which every
// page loads before it can show anything.
function inPage(options: LoopOptions = {}): (m: ToWorker) => void {
  const waiting: ToWorker[] = [];
  let loop: ((m: ToWorker) => void) | null = null;
  import("./loop").then(
    ({ createRenderLoop }) => {
      loop = createRenderLoop(deliver, options);
      for (const m of waiting.splice(0)) loop(m);
    },
    (e: unknown) => {
      // Nothing else can render here: each document says why instead of loading for ever.
      const message = errorMessage(e);
      loop = (m) => {
        if (m.type === "render") deliver({ type: "error", id: m.id, message });
      };
      for (const m of waiting.splice(0)) loop(m);
    },
  );
  return (m) => (loop ? loop(m) : waiting.push(m));
}

/**
 * A worker that rendered a huge text holds what it made of it long after,
 * also once that text is left (some 400 MB after 10 MB, with the parse
 * helpers it started). Once no render has run for a while after one, it is
 * ended and a fresh one started: the next document waits for nothing, and
 * a reload of the huge one parses it again instead of finding what this one
 * kept of it.
 */
const RECYCLE_AFTER_MS = 3000;
let recycle: ReturnType<typeof setTimeout> | null = null;
/** Whether the worker was given a huge text since it started. */
let heldHuge = false;

function restAfterHuge() {
  if (recycle !== null) clearTimeout(recycle);
  recycle = setTimeout(() => {
    recycle = null;
    const worker = current;
    if (running.size > 0 || !worker) return;
    heldHuge = false;
    end(worker);
    // Warmed at once: the next document finds it ready.
    send = startWorker(true);
    warmUp?.();
    warmUp = null;
  }, RECYCLE_AFTER_MS);
}

/** Everything under way, from the start, on the new `send`: what arrived of it so far is void. */
function takeUpAgain() {
  for (const [id, run] of running) {
    if (run.delivered) run.events.restart();
    run.delivered = false;
    send!({ type: "render", view: run.view, id, request: run.request });
  }
}

function startWorker(warm: boolean): (m: ToWorker) => void {
  const worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module", name: "pm-render" });
  const live = { worker, alive: false, unheard: new Set<number>(), watch: null as ReturnType<typeof setTimeout> | null };
  current = live;
  worker.onmessage = (e: MessageEvent<FromWorker>) => {
    live.alive = true;
    if (e.data.type === "heard") {
      live.unheard.delete(e.data.id);
      if (live.unheard.size === 0 && live.watch !== null) {
        clearTimeout(live.watch);
        live.watch = null;
      }
    }
    if (current === live) deliver(e.data);
  };
  // A worker that cannot start (or dies) leaves the page's thread to do
  // the work: slower, never blank. What was under way starts again there.
  worker.onerror = (e) => {
    e.preventDefault();
    end(live);
    send = inPage();
    takeUpAgain();
  };
  // Answers to the warm-up belong to no running render and are dropped.
  if (warm) {
    warmUp = () => {
      worker.postMessage({ type: "render", view: 0, id: nextId++, request: WARM_UP } satisfies ToWorker);
      preloadMathFonts();
    };
  }
  return (m) => {
    worker.postMessage(m);
    // A worker still loading its code is not stuck; one that is up hears at once when idle.
    // An ask for more units waits for nothing: a worker in one long step of
    // a render (splitting a 30 MB text) is not stuck for not hearing it.
    if (!live.alive || m.type === "more") return;
    live.unheard.add(m.id);
    if (live.watch === null) watch(live, performance.now());
  };
}

function end(worker: NonNullable<typeof current>) {
  if (worker.watch !== null) clearTimeout(worker.watch);
  worker.watch = null;
  worker.worker.terminate();
  if (current === worker) current = null;
}

function watch(live: NonNullable<typeof current>, since: number) {
  live.watch = setTimeout(() => {
    live.watch = null;
    if (current !== live || live.unheard.size === 0) return;
    // Fired late: the page itself was busy, and the answer may be waiting behind this.
    const late = performance.now() - since - HEAR_WITHIN_MS;
    if (late > HEAR_WITHIN_MS / 4) {
      watch(live, performance.now());
      return;
    }
    end(live);
    send = startWorker(false);
    takeUpAgain();
  }, HEAR_WITHIN_MS);
}

function connect(): (m: ToWorker) => void {
  if (send) return send;
  if (typeof Worker === "undefined") return (send = inPage());
  try {
    send = startWorker(true);
  } catch {
    send = inPage();
  }
  return send;
}

/**
 * Starts the renderer at once, for a page that knows it will render: a
 * worker's script then loads while the page sets itself up, not after.
 * `onThisPage` renders on the page's own thread instead, as where no worker
 * can run: for a small text, cheaper than starting a worker. The first
 * unit of each text is then drawn before the next is made.
 */
export function startRenderer(onThisPage = false): void {
  if (onThisPage && !send) send = inPage({ firstUnitDrawnApart: true });
  connect();
}

/** A renderer for one view: a new render cancels the view's last one at once. */
export function createRenderChannel(): {
  render(request: RenderRequest, events: RenderEvents): () => void;
  /** For a render with a credit: this many more units are wanted. */
  more(units: number): void;
} {
  const view = nextView++;
  let last = 0;
  return {
    render(request, events) {
      if (recycle !== null) clearTimeout(recycle);
      recycle = null;
      if (request.packed) heldHuge = true;
      // The loop ends the view's last render when it sees this one; what
      // that render still has on its way from the worker is dropped here.
      running.delete(last);
      const id = (last = nextId++);
      running.set(id, { view, request, events, delivered: false });
      connect()({ type: "render", view, id, request });
      return () => {
        if (!running.delete(id)) return;
        send?.({ type: "cancel", view, id });
      };
    },
    more(units) {
      if (running.has(last)) connect()({ type: "more", view, id: last, units });
    },
  };
}
