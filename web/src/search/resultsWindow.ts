// Which of the folder search's hits have elements: the files that meet the
// view get their block, header first (it sticks within its block), with
// stand-ins for their hits out of view; the files above and below become one
// stand-in each. Blocks keep their full height, so the scroll bar and the
// sticky headers behave as with every hit on the page.

export interface ResultBlock {
  file: number;
  /** The file's hits [from, to) have elements. */
  from: number;
  to: number;
}

export interface ResultsWindow {
  /** Pixels of the files above the first block, and below the last. */
  before: number;
  blocks: ResultBlock[];
  after: number;
}

/** `counts` holds each file's number of hits; [top, bottom) is the part to fill, in list pixels. */
export function resultsWindow(counts: readonly number[], header: number, hit: number, top: number, bottom: number): ResultsWindow {
  const out: ResultsWindow = { before: 0, blocks: [], after: 0 };
  let at = 0;
  for (let file = 0; file < counts.length; file++) {
    const n = counts[file];
    const height = header + n * hit;
    if (at + height <= top) out.before += height;
    else if (at >= bottom) out.after += height;
    else {
      const clamp = (i: number) => Math.min(n, Math.max(0, i));
      out.blocks.push({ file, from: clamp(Math.floor((top - at - header) / hit)), to: clamp(Math.ceil((bottom - at - header) / hit)) });
    }
    at += height;
  }
  return out;
}

/** Where a file's hit starts, in list pixels. */
export function hitTop(counts: readonly number[], header: number, hit: number, file: number, index: number): number {
  let at = 0;
  for (let f = 0; f < file; f++) at += header + counts[f] * hit;
  return at + header + index * hit;
}
