// The worker's side of the render loop; see worker.ts for why it is apart.
import { createRenderLoop } from "./loop";
import type { FromWorker, ToWorker } from "./protocol";

export function startWorkerLoop(early: ToWorker[]): void {
  const scope = self as unknown as { postMessage(m: FromWorker): void; onmessage: ((e: MessageEvent<ToWorker>) => void) | null };
  const receive = createRenderLoop((m) => scope.postMessage(m));
  scope.onmessage = (e) => receive(e.data);
  for (const message of early) receive(message);
}
