// The window's navigation history: visited documents with the scroll offset
// each had when the reader left it. Pure, so the rules can be checked alone.
export interface HistoryEntry {
  path: string;
  offset: number;
}

export interface History {
  entries: HistoryEntry[];
  index: number;
}

export const EMPTY_HISTORY: History = { entries: [], index: -1 };

function storeOffset(h: History, offset: number): HistoryEntry[] {
  return h.entries.map((e, i) => (i === h.index ? { ...e, offset } : e));
}

export function pushEntry(h: History, path: string, currentOffset: number, offset = 0): History {
  const kept = storeOffset(h, currentOffset).slice(0, h.index + 1);
  const entries = [...kept, { path, offset }];
  return { entries, index: entries.length - 1 };
}

/** The history after a jump to index i, or null when there is nowhere to go. */
export function jumpTo(h: History, i: number, currentOffset: number): History | null {
  if (i < 0 || i >= h.entries.length || i === h.index) return null;
  return { entries: storeOffset(h, currentOffset), index: i };
}

export const current = (h: History): HistoryEntry | null => h.entries[h.index] ?? null;
export const canBack = (h: History) => h.index > 0;
export const canForward = (h: History) => h.index < h.entries.length - 1;
