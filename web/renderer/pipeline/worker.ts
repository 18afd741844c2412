// The rendering worker: the pipeline up to the sanitised tree, off the page's thread.
import { createRenderLoop } from "./loop";
import type { FromWorker, ToWorker } from "./protocol";

const scope = self as unknown as { postMessage(m: FromWorker): void; onmessage: ((e: MessageEvent<ToWorker>) => void) | null };
const receive = createRenderLoop((m) => scope.postMessage(m));
scope.onmessage = (e) => receive(e.data);
