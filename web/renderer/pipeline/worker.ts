// The rendering worker: the pipeline up to the sanitised tree, off the page's
// thread. This entry only holds messages until the loop is in: code loaded
// later (the HTML and maths parts) shares modules with the loop, and would
// import them from the entry if the loop lived here, which makes the engine
// run the entry, and start a second loop, once more.
import type { ToWorker } from "./protocol";

const scope = self as unknown as { onmessage: ((e: MessageEvent<ToWorker>) => void) | null };
const early: ToWorker[] = [];
scope.onmessage = (e) => early.push(e.data);
void import("./workerLoop").then(({ startWorkerLoop }) => startWorkerLoop(early));
