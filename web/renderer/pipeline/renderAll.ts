// One synchronous pass for tests, the benchmark and MarkdownStatic: they
// cannot wait for the optional parts to load, so this imports them at once.
import { htmlAndMath } from "../plugins/htmlAndMath";
import { provideHtmlAndMath } from "../plugins/optionalParts";
import { PieceRenderer, WAITING, type PieceMemo } from "./pieces";
import type { Piece } from "../plugins/remark-chunked-parse";
import type { RenderRequest, Unit } from "./protocol";

provideHtmlAndMath(htmlAndMath);

/** The units of a whole render at once: what tests and one-shot callers want. */
export function renderAll(
  req: RenderRequest,
  memo?: PieceMemo,
  split?: (text: string) => Piece[],
): { units: Unit[]; misses: string[]; parsed: number; memo: PieceMemo } {
  // Nothing is parsed ahead here, so no step waits.
  const all = (r: PieceRenderer) => {
    const units: Unit[] = [];
    for (let u = r.step(); u && u !== WAITING; u = r.step()) units.push(u);
    return units;
  };
  let renderer = new PieceRenderer(req, memo, split);
  let units = all(renderer);
  while (renderer.restarted) {
    renderer = renderer.again(renderer.keptMemo());
    units = all(renderer);
  }
  return { units, misses: [...renderer.misses], parsed: renderer.parsed, memo: renderer.keptMemo() };
}

