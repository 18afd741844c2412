// The page's side of the rendering worker: one worker for the page, renders
// addressed by view and id, and the same loop on the page's own thread where
// no worker can run (the test environment) or the worker failed to start.
import type { FromWorker, RenderRequest, ToWorker, Unit } from "./protocol";
import { WARM_UP, preloadMathFonts } from "./warmUp";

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
}

const running = new Map<number, Running>();
let send: ((m: ToWorker) => void) | null = null;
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
  const run = running.get(m.id);
  if (!run) return;
  if (m.type === "unit") run.events.unit(m.unit);
  else if (m.type === "restart") run.events.restart();
  else {
    running.delete(m.id);
    if (m.type === "done") run.events.done(m.misses);
    else run.events.error(m.message);
  }
}

// The loop is loaded only when the page itself must render: statically
// imported, the whole pipeline would be part of the page's script, which every
// page loads before it can show anything.
function inPage(): (m: ToWorker) => void {
  const waiting: ToWorker[] = [];
  let loop: ((m: ToWorker) => void) | null = null;
  import("./loop").then(
    ({ createRenderLoop }) => {
      loop = createRenderLoop(deliver);
      for (const m of waiting.splice(0)) loop(m);
    },
    (e: unknown) => {
      // Nothing else can render here: each document says why instead of loading for ever.
      const message = e instanceof Error ? e.message : String(e);
      loop = (m) => {
        if (m.type === "render") deliver({ type: "error", id: m.id, message });
      };
      for (const m of waiting.splice(0)) loop(m);
    },
  );
  return (m) => (loop ? loop(m) : waiting.push(m));
}

function connect(): (m: ToWorker) => void {
  if (send) return send;
  if (typeof Worker === "undefined") return (send = inPage());
  try {
    const worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module", name: "pm-render" });
    worker.onmessage = (e: MessageEvent<FromWorker>) => deliver(e.data);
    // A worker that cannot start (or dies) leaves the page's thread to do
    // the work: slower, never blank. What was under way starts again there.
    worker.onerror = (e) => {
      e.preventDefault();
      worker.terminate();
      send = inPage();
      for (const [id, run] of running) send({ type: "render", view: run.view, id, request: run.request });
    };
    send = (m) => worker.postMessage(m);
    // Answers to the warm-up belong to no running render and are dropped.
    warmUp = () => {
      worker.postMessage({ type: "render", view: 0, id: nextId++, request: WARM_UP } satisfies ToWorker);
      preloadMathFonts();
    };
  } catch {
    send = inPage();
  }
  return send;
}

/**
 * Starts the renderer at once, for a page that knows it will render: a
 * worker's script then loads while the page sets itself up, not after.
 * `onThisPage` renders on the page's own thread instead, as where no worker
 * can run: for a small text, cheaper than starting a worker.
 */
export function startRenderer(onThisPage = false): void {
  if (onThisPage && !send) send = inPage();
  connect();
}

/** A renderer for one view: a new render cancels the view's last one at once. */
export function createRenderChannel(): { render(request: RenderRequest, events: RenderEvents): () => void } {
  const view = nextView++;
  let last = 0;
  return {
    render(request, events) {
      // The loop ends the view's last render when it sees this one; what
      // that render still has on its way from the worker is dropped here.
      running.delete(last);
      const id = (last = nextId++);
      running.set(id, { view, request, events });
      connect()({ type: "render", view, id, request });
      return () => {
        if (!running.delete(id)) return;
        send?.({ type: "cancel", view, id });
      };
    },
  };
}
