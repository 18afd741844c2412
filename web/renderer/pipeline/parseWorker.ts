// A helper of the rendering worker: parses the pieces it is sent, each on
// its own, and sends their trees back. It says when it is ready, so that no
// piece waits on a helper that is still loading; and it parses a short text
// a few times first, so that its first pieces do not run as slowly as code
// the engine has not compiled yet.
import { parsePiece } from "./parsePiece";
import { WARM_UP } from "./warmUp";
import type { FromParser, ToParser } from "./protocol";

const scope = self as unknown as { postMessage(m: FromParser): void; onmessage: ((e: MessageEvent<ToParser>) => void) | null };
scope.onmessage = ({ data: { batch, index, job } }) => {
  let children: FromParser["children"] = null;
  try {
    children = parsePiece(job);
  } catch {
    // The render shows the piece as text: parsing it there would fail the same way.
    scope.postMessage({ batch, index, children: null, failed: true });
    return;
  }
  scope.postMessage({ batch, index, children });
};
for (let k = 0; k < 5; k++) parsePiece({ text: WARM_UP.source, preamble: "", line: 0, offset: 0 });
scope.postMessage({ batch: 0, index: -1, children: null });
