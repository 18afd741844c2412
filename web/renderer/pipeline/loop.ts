// Runs renders a few units at a time, yielding between runs so that a newer
// request (or a cancel) for the same view is seen soon. The worker runs it;
// where there is no worker (tests) the page runs the very same loop.
import { PieceRenderer, WAITING, type PieceMemo } from "./pieces";
import { ParsePool, type Batch } from "./parseAhead";
import type { FromWorker, ToWorker } from "./protocol";
import { packUnit } from "./pack";
import { htmlAndMathLoaded, loadHtmlAndMath, mayNeedHtmlAndMath } from "../plugins/optionalParts";
import { errorMessage } from "../errorMessage";
import { afterNextPaint, nextTask } from "../scheduling";

interface Active {
  id: number;
  renderer: PieceRenderer;
  /** Pieces parsed ahead by the helpers, if any. */
  batch: Batch | null;
  /** Set while the run waits for a tree from a helper. */
  waiting: boolean;
  /** Whether the helpers were given the run's pieces. */
  handedOut: boolean;
  /** Units it may still send before the page asks for more. */
  credit: number;
  /** Set while it waits for the page to ask for more. */
  owed: boolean;
  /** Hands a message of the run to the page, in order. */
  send: (message: FromWorker) => void;
}

/**
 * How long one run in the worker renders units before it lets other
 * messages in: what a cancel may wait. On the page's own thread a run is
 * one unit, so that the page stays responsive.
 */
const WORKER_RUN_MS = 50;
const inWorker = typeof document === "undefined";

/**
 * Parsing helpers beside the rendering worker: two threads are left for
 * the page and this worker, and past three helpers the rest of the
 * pipeline, done here in order, is what a long text waits on. Where no
 * thread is left over, one helper still parses the long pieces, under a
 * budget this worker can hold it to: its own parse of hostile text could
 * not be stopped short of ending the worker.
 */
const SPARE_THREADS = inWorker ? (navigator.hardwareConcurrency || 1) - 2 : 0;
const HELPERS = inWorker ? Math.min(3, Math.max(1, SPARE_THREADS)) : 0;
/** Whether the helpers parse pieces ahead of the render, or only the long ones it asks for. */
const PARSE_AHEAD = SPARE_THREADS > 0;
/** The pieces this worker parses itself before helpers take any: the first screen comes at once. */
const OWN_PIECES = 2;
/** How long the helpers are kept after the last render. */
const HELPERS_IDLE_MS = 5000;

/**
 * How long a render on the page's own thread waits at most for the frame
 * that draws its first unit: a page whose frames have stopped (hidden) goes
 * on all the same.
 */
const FIRST_FRAME_WAIT_MS = 100;

/** Runs `task` once the page has drawn, or after a moment where it draws nothing. */
function afterFirstFrame(task: () => void): void {
  let cancelPaint: (() => void) | null = null;
  const once = () => {
    clearTimeout(timer);
    cancelPaint?.();
    cancelPaint = null;
    task();
  };
  const timer = setTimeout(once, FIRST_FRAME_WAIT_MS);
  cancelPaint = afterNextPaint(once);
}

/**
 * A task that runs as soon as the thread is free. A worker yields through a
 * timer: its message ports reach it by way of the page's thread, so a
 * worker yielding through one waits on the page for every unit.
 */
function makeScheduler(): (task: () => void) => void {
  if (inWorker || typeof MessageChannel === "undefined") return (task) => setTimeout(task, 0);
  return (task) => void nextTask(task);
}

export interface LoopOptions {
  /**
   * On the page's own thread, whether a render's first unit is drawn before
   * the next is made: the engine takes the tasks queued before its frame,
   * and the next unit's work would hold the first screen back by as long as
   * it takes. The page commits the first unit in a task of its own, which
   * runs while the loop waits for the frame.
   */
  firstUnitDrawnApart?: boolean;
}

export function createRenderLoop(post: (message: FromWorker) => void, { firstUnitDrawnApart = false }: LoopOptions = {}): (message: ToWorker) => void {
  const schedule = makeScheduler();
  const active = new Map<number, Active>();
  const memos = new Map<number, PieceMemo>();
  // A packed unit is packed by the time it goes, and what follows it waits.
  const sender = (packed: boolean): ((message: FromWorker) => void) => {
    if (!packed) return post;
    let queue = Promise.resolve();
    return (message) => {
      queue = queue.then(async () => {
        if (message.type !== "unit" || !message.unit.nodes) return post(message);
        const { nodes, ...unit } = message.unit;
        try {
          post({ ...message, unit: { ...unit, packed: await packUnit(nodes) } });
        } catch (e) {
          post({ type: "error", id: message.id, message: errorMessage(e) });
        }
      });
    };
  };
  // The helpers are ended once no render has run for a while: each holds
  // an engine of its own, a few hundred megabytes between them after a
  // huge document, and starting them again costs a long text far less than
  // they held.
  let pool: ParsePool | null = null;
  let idle: ReturnType<typeof setTimeout> | null = null;
  const helpers = () => {
    if (idle !== null) clearTimeout(idle);
    idle = null;
    if (HELPERS) pool ??= new ParsePool(HELPERS, () => new Worker(new URL("./parseWorker.ts", import.meta.url), { type: "module", name: "pm-parse" }));
    return pool;
  };
  const restHelpers = () => {
    if (!pool || active.size > 0) return;
    if (idle !== null) clearTimeout(idle);
    idle = setTimeout(() => {
      idle = null;
      if (active.size > 0) return;
      pool?.close();
      pool = null;
    }, HELPERS_IDLE_MS);
  };

  const stopAhead = (run: Active) => {
    run.batch?.stop();
    run.batch = null;
  };
  const end = (view: number, run: Active) => {
    stopAhead(run);
    if (active.get(view) === run) active.delete(view);
    restHelpers();
  };

  // From the start: long pieces go to a helper, under a budget.
  const startAhead = (view: number, run: Active) => {
    const pool = helpers();
    if (!pool?.size) return;
    const batch = pool.begin([], (index) => {
      if (!run.waiting || run.renderer.waitingFor !== index || active.get(view) !== run || run.batch !== batch) return;
      run.waiting = false;
      schedule(() => tick(view, run));
    });
    run.batch = batch;
    run.renderer.guardWith(batch);
  };

  // After the first unit is out: finding what to hand out reads the whole text.
  const handOut = (run: Active) => {
    run.handedOut = true;
    const batch = run.batch;
    if (!PARSE_AHEAD || !batch) return;
    run.renderer.parseAheadWith(OWN_PIECES, (jobs) => {
      batch.add(jobs);
      return batch;
    });
  };

  const tick = (view: number, run: Active) => {
    if (active.get(view) !== run) return;
    const { id, send } = run;
    const start = performance.now();
    try {
      do {
        if (run.credit <= 0) {
          run.owed = true;
          return;
        }
        const unit = run.renderer.step();
        if (unit === WAITING) {
          // The helper's answer takes the run on.
          run.waiting = true;
          return;
        }
        if (unit) {
          run.credit--;
          send({ type: "unit", id, unit });
          if (!run.handedOut) {
            handOut(run);
            if (firstUnitDrawnApart && !inWorker) {
              afterFirstFrame(() => tick(view, run));
              return;
            }
          }
        } else if (run.renderer.restarted) {
          // What was found of the pieces (those shown as text) is kept for the next pass.
          const memo = run.renderer.keptMemo();
          stopAhead(run);
          run.renderer = run.renderer.again(memo);
          run.handedOut = false;
          startAhead(view, run);
          send({ type: "restart", id });
        } else {
          memos.set(view, run.renderer.keptMemo());
          end(view, run);
          send({ type: "done", id, misses: [...run.renderer.misses] });
          return;
        }
      } while (inWorker && performance.now() - start < WORKER_RUN_MS);
    } catch (e) {
      end(view, run);
      send({ type: "error", id, message: errorMessage(e) });
      return;
    }
    schedule(() => tick(view, run));
  };

  return (message) => {
    if (inWorker) post({ type: "heard", id: message.id });
    const current = active.get(message.view);
    if (message.type === "cancel") {
      if (current?.id === message.id) end(message.view, current);
      return;
    }
    if (message.type === "more") {
      if (current?.id !== message.id) return;
      current.credit += message.units;
      if (current.owed && current.credit > 0) {
        current.owed = false;
        schedule(() => tick(message.view, current));
      }
      return;
    }
    if (current) end(message.view, current);
    const run: Active = {
      id: message.id,
      renderer: new PieceRenderer(message.request, memos.get(message.view)),
      batch: null,
      waiting: false,
      handedOut: false,
      credit: message.request.credit ?? Infinity,
      owed: false,
      send: sender(message.request.packed === true),
    };
    active.set(message.view, run);
    startAhead(message.view, run);
    const start = () => schedule(() => tick(message.view, run));
    // A newer render or a cancel while the parts load leaves this run
    // inactive, and its first tick ends it. Should loading fail, the run
    // goes on and a text that needs them reports why it cannot be shown.
    if (!htmlAndMathLoaded() && mayNeedHtmlAndMath(message.request.source)) loadHtmlAndMath().then(start, start);
    else start();
  };
}
