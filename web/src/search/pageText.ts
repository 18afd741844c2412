// The reading pane's text as the find bar searches it. The index is built
// once, a slice at a time, and kept for every further search, also across
// closing and opening the bar, until the page changes: each keystroke then
// only compares strings.
import { isOwnMark } from "./findMarks";
import { TextIndex, type Match } from "./findText";
import { NO_OPTIONS, type SearchOptions } from "./searchOptions";

/** Runs a regular expression over the page's texts (on the host's engine). */
export type FindPattern = (pattern: string, texts: string[], options: SearchOptions) => Promise<number[][]>;

// Ignores the find bar's own rectangles, so that drawing marks never makes
// the page's text stale.
function pageChanged(records: MutationRecord[]) {
  return records.some(
    (r) => r.type !== "childList" || [...r.addedNodes, ...r.removedNodes].some((n) => !isOwnMark(n)),
  );
}

export class PageText {
  private index: TextIndex | null = null;
  private building: { done: Promise<TextIndex | null>; stop: AbortController } | null = null;
  private observer: MutationObserver | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(readonly pane: HTMLElement) {}

  /** Called after the page's content changed (not for the find bar's own marks). */
  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Every occurrence of `query` on the page as it is now; null once
   * aborted. A regular expression is handed to `findPattern`, whose
   * refusal (an invalid pattern) is thrown. */
  async find(query: string, signal: AbortSignal, options: SearchOptions = NO_OPTIONS, findPattern?: FindPattern): Promise<Match[] | null> {
    for (;;) {
      // Changes made in this very task are not yet reported.
      if (this.observer && pageChanged(this.observer.takeRecords())) this.forget();
      const index = this.index ?? (await this.build());
      if (signal.aborted) return null;
      if (!index || index !== this.index) continue;
      const found =
        options.regex && findPattern
          ? index.matchesOf(await findPattern(query, index.texts(), options))
          : await index.findSliced(query, signal, options);
      if (signal.aborted) return null;
      // A page that changed while it was read or searched is read again.
      if (!found || index === this.index) return found;
    }
  }

  /** Starts reading the page, if it is not read yet, so that a search soon after finds it ready. */
  prepare(): void {
    if (!this.index) void this.build();
  }

  private build(): Promise<TextIndex | null> {
    this.watch();
    if (!this.building) {
      const stop = new AbortController();
      const done = TextIndex.build(this.pane, stop.signal).then((index) => {
        if (this.building?.stop === stop) {
          this.building = null;
          this.index = index;
        }
        return index;
      });
      this.building = { done, stop };
    }
    return this.building.done;
  }

  private watch() {
    if (this.observer) return;
    this.observer = new MutationObserver((records) => {
      if (!pageChanged(records)) return;
      this.forget();
      for (const l of [...this.listeners]) l();
    });
    this.observer.observe(this.pane, { childList: true, subtree: true, characterData: true });
  }

  private forget() {
    this.index = null;
    this.building?.stop.abort();
    this.building = null;
  }

  /** Stops watching the page; the next search reads it afresh. */
  dispose(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.forget();
  }
}
