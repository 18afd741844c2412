// Where a text is cut into the pieces a render works on one at a time.
import { splitBlocks, type Piece } from "../plugins/remark-chunked-parse";
import { hash32 } from "./hash";

/** The smallest piece, and how often past it a safe place is taken: about one in four. */
const MIN_PIECE = 3 * 1024;
const MAX_PIECE = 24 * 1024;
// The first piece is the first screen: small, so that it is on the page at once.
const FIRST_PIECE = 1536;
/**
 * The text the page lays out in full at once: the first screens, and the
 * next pane's height that is laid out before the reader gets there. Pieces
 * there are cut at the first safe place past the smallest size: a piece
 * near the view is laid out whole, and a long one there held the page for
 * 60-100 ms.
 */
const NEAR_START = 12 * 1024;

/**
 * Cut places chosen by the text that follows them, not by the distance from
 * the start: an edit moves only the cuts next to it, so every other piece
 * keeps its text and a reload can keep it. Only the few pieces near the
 * start are cut by distance.
 */
export function splitPieces(text: string): Piece[] {
  let first = true;
  let cut = 0;
  return splitBlocks(text, MIN_PIECE, (size, line) => {
    // A line longer than a whole piece (hostile text, often) stands apart:
    // should its parse run past the budget, only it is shown as text.
    if (line.length >= MAX_PIECE) {
      first = false;
      cut += size;
      return true;
    }
    if (first) {
      if (size < FIRST_PIECE) return false;
      first = false;
      cut += size;
      return true;
    }
    const near = cut < NEAR_START;
    const take = size >= MAX_PIECE || (size >= MIN_PIECE && (near || (hash32(line) & 3) === 0));
    if (take) cut += size;
    return take;
  });
}
