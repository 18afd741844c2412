// Runs renders a few units at a time, yielding between runs so that a newer
// request (or a cancel) for the same view is seen soon. The worker runs it;
// where there is no worker (tests) the page runs the very same loop.
import { PieceRenderer, type PieceMemo } from "./pieces";
import type { FromWorker, ToWorker } from "./protocol";
import { htmlAndMathLoaded, loadHtmlAndMath, mayNeedHtmlAndMath } from "../plugins/optionalParts";

interface Active {
  id: number;
  renderer: PieceRenderer;
  restarted: boolean;
}

/**
 * How long one run in the worker renders units before it lets other
 * messages in: what a cancel may wait. On the page's own thread a run is
 * one unit, so that the page stays responsive.
 */
const WORKER_RUN_MS = 50;
const inWorker = typeof document === "undefined";

/**
 * A task that runs as soon as the thread is free. A worker yields through a
 * timer: its message ports reach it by way of the page's thread, so a
 * worker yielding through one waits on the page for every unit.
 */
function makeScheduler(): (task: () => void) => void {
  if (inWorker || typeof MessageChannel === "undefined") return (task) => setTimeout(task, 0);
  const channel = new MessageChannel();
  const queue: Array<() => void> = [];
  channel.port1.onmessage = () => queue.shift()?.();
  return (task) => {
    queue.push(task);
    channel.port2.postMessage(null);
  };
}

export function createRenderLoop(post: (message: FromWorker) => void): (message: ToWorker) => void {
  const schedule = makeScheduler();
  const active = new Map<number, Active>();
  const memos = new Map<number, PieceMemo>();

  const tick = (view: number, run: Active) => {
    if (active.get(view) !== run) return;
    const { id } = run;
    const start = performance.now();
    try {
      do {
        const unit = run.renderer.step();
        if (unit) {
          post({ type: "unit", id, unit });
        } else if (run.renderer.restarted && !run.restarted) {
          run.restarted = true;
          run.renderer = new PieceRenderer(run.renderer.request, memos.get(view), "whole");
          post({ type: "restart", id });
        } else {
          memos.set(view, run.renderer.keptMemo());
          active.delete(view);
          post({ type: "done", id, misses: [...run.renderer.misses] });
          return;
        }
      } while (inWorker && performance.now() - start < WORKER_RUN_MS);
    } catch (e) {
      active.delete(view);
      post({ type: "error", id, message: e instanceof Error ? e.message : String(e) });
      return;
    }
    schedule(() => tick(view, run));
  };

  return (message) => {
    if (message.type === "cancel") {
      if (active.get(message.view)?.id === message.id) active.delete(message.view);
      return;
    }
    const run: Active = { id: message.id, renderer: new PieceRenderer(message.request, memos.get(message.view)), restarted: false };
    active.set(message.view, run);
    const start = () => schedule(() => tick(message.view, run));
    // A newer render or a cancel while the parts load leaves this run
    // inactive, and its first tick ends it. Should loading fail, the run
    // goes on and a text that needs them reports why it cannot be shown.
    if (!htmlAndMathLoaded() && mayNeedHtmlAndMath(message.request.source)) loadHtmlAndMath().then(start, start);
    else start();
  };
}
