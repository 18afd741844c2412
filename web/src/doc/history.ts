// The window's navigation history: visited documents with the place each
// had when the reader left it. Pure, so the rules can be checked alone.

/**
 * The block at the pane's top edge, by the source line it starts on, and
 * how far below its top the edge stood. Parts of a long page far from the
 * reader have guessed heights, so a raw offset into it can name another
 * block when the page is built again; the block is where the reader was.
 */
export interface PlaceMark {
  line: number;
  into: number;
}

/** Where the reader is in a document. */
export interface Place {
  offset: number;
  mark: PlaceMark | null;
}

export interface HistoryEntry extends Place {
  path: string;
}

export interface History {
  entries: HistoryEntry[];
  index: number;
}

export const EMPTY_HISTORY: History = { entries: [], index: -1 };

function storePlace(h: History, place: Place): HistoryEntry[] {
  return h.entries.map((e, i) => (i === h.index ? { ...e, ...place } : e));
}

export function pushEntry(h: History, path: string, currentPlace: Place, offset = 0): History {
  const kept = storePlace(h, currentPlace).slice(0, h.index + 1);
  const entries = [...kept, { path, offset, mark: null }];
  return { entries, index: entries.length - 1 };
}

/** The history after a jump to index i, or null when there is nowhere to go. */
export function jumpTo(h: History, i: number, currentPlace: Place): History | null {
  if (i < 0 || i >= h.entries.length || i === h.index) return null;
  return { entries: storePlace(h, currentPlace), index: i };
}

export const current = (h: History): HistoryEntry | null => h.entries[h.index] ?? null;
export const canBack = (h: History) => h.index > 0;
export const canForward = (h: History) => h.index < h.entries.length - 1;
