// One open find bar's session, outside React: the matches on the page and
// the current one, the search under way, the late content searched again,
// and a seeded bar's match held in the middle while the page settles. The
// bar hands it what the reader typed and shows what it reports.
import type { SearchSeed } from "../doc/controller";
import { docColumn } from "../doc/column";
import { ScrollKeeper } from "../doc/keeper";
import { errorMessage } from "../../renderer/errorMessage";
import { unfoldCalloutsAround } from "../../renderer";
import { FindMarks, inStandIn, scrollToMatch } from "./findMarks";
import { chooseCurrent, stepIndex, type Match } from "./findText";
import type { FindPattern, PageText } from "./pageText";
import { NO_OPTIONS, patternError, sameOptions, type SearchOptions } from "./searchOptions";

/** How long a seeded bar keeps its match centred while the page settles. */
export const SEED_RECENTRE_MS = 1000;
// Content that arrives after the page was searched (a diagram drawn late, a
// chart redrawn at a new width) is searched again once it has settled.
const LATE_CONTENT_MS = 120;

export interface FindView {
  count: number;
  current: number;
  /** The host's refusal of a regular expression, shown beside the counter. */
  error: string | null;
}

export const NO_MATCHES: FindView = { count: 0, current: 0, error: null };

type Scroll = "smooth" | "instant" | "none";

function sameMatch(a: Match, b: Match) {
  return a.node === b.node && a.start === b.start && a.end === b.end;
}

export class FindSession {
  private matches: Match[] = [];
  private current = 0;
  private error: string | null = null;
  // The current match was scrolled to in a far unit's stand-in: once the unit
  // itself is in, the match is brought to the middle again.
  private landing = false;
  private readonly opened = Date.now();
  private readonly keeper = new ScrollKeeper();
  // The search under way: a newer one stops it at once. `fresh` when it was
  // asked for by a new query, document, reload or seed.
  private running: { stop: AbortController; fresh: boolean } | null = null;
  private pane: HTMLElement | null = null;
  private text: PageText | null = null;
  private marks: FindMarks | null = null;
  private lateTimer: ReturnType<typeof setTimeout> | undefined;
  private query: string;
  private options: SearchOptions;

  constructor(
    private seed: SearchSeed | null,
    private readonly findPattern: FindPattern,
    /** Called as the matches change, before they are marked on the page. */
    private readonly onView: (view: FindView) => void,
  ) {
    this.query = seed?.query ?? "";
    this.options = seed?.options ?? NO_OPTIONS;
  }

  /** The seed's ordinal counts occurrences under the seed's own switches. */
  private get liveSeed(): SearchSeed | null {
    const seed = this.seed;
    return seed && sameOptions(seed.options ?? NO_OPTIONS, this.options) ? seed : null;
  }

  /**
   * Searches the reading pane's `text` from now on (none while no pane is
   * shown); answers how to stop: the search under way, the marks, the
   * watch for late content.
   */
  attach(pane: HTMLElement | null, text: PageText | null): () => void {
    this.pane = pane;
    this.text = text;
    const marks = pane ? new FindMarks(pane) : null;
    this.marks = marks;
    // Reading the page starts as the bar opens, before the first key.
    text?.prepare();
    const stop = text?.onChange(() => {
      clearTimeout(this.lateTimer);
      this.lateTimer = setTimeout(() => this.again(), LATE_CONTENT_MS);
    });
    return () => {
      clearTimeout(this.lateTimer);
      stop?.();
      this.running?.stop.abort();
      marks?.clear();
    };
  }

  /** A new query, switches or seed, or another document or a reload: the page searched afresh. */
  find(query: string, options: SearchOptions, seed: SearchSeed | null): void {
    this.query = query;
    this.options = options;
    this.seed = seed;
    clearTimeout(this.lateTimer);
    this.search(true, this.chooseSeeded());
  }

  /**
   * The page searched again without the reader asking for another search
   * (late content, or the whole page shown once more): the same occurrence
   * stays current; a seeded bar that has just opened goes back to its seed.
   */
  again(): void {
    if (this.running?.fresh) {
      this.search(true, this.chooseSeeded());
      return;
    }
    const before = this.matches[this.current];
    const was = this.current;
    const { seed, liveSeed, query } = this;
    this.search(false, (found) => {
      if (seed && Date.now() - this.opened < SEED_RECENTRE_MS) {
        return { at: chooseCurrent(found.length, liveSeed, query), scroll: "instant" };
      }
      const same = before ? found.findIndex((m) => sameMatch(m, before)) : -1;
      return { at: same >= 0 ? same : Math.min(was, Math.max(0, found.length - 1)), scroll: this.landing ? "instant" : "none" };
    });
  }

  step(by: number): void {
    const list = this.matches;
    if (!list.length) return;
    this.show(list, stepIndex(this.current, by, list.length), "smooth");
  }

  /**
   * A seeded bar holds its match in the middle while pictures and diagrams
   * above it change the column's height; answers how to stop.
   */
  holdSeed(): () => void {
    const pane = this.pane;
    if (!this.seed || !pane) return () => undefined;
    this.keeper.start(
      pane,
      docColumn(pane),
      () => {
        const m = this.matches[this.current];
        if (m) scrollToMatch(m, pane, false);
      },
      SEED_RECENTRE_MS,
    );
    return () => this.keeper.cancel();
  }

  private chooseSeeded() {
    const { liveSeed, query } = this;
    return (found: Match[]) => ({ at: chooseCurrent(found.length, liveSeed, query), scroll: "smooth" as Scroll });
  }

  // Searches the page, then shows what `choose` picks. Typing on never waits
  // for the search of a shorter query: a new search stops the one before.
  private search(fresh: boolean, choose: (found: Match[]) => { at: number; scroll: Scroll }): void {
    this.running?.stop.abort();
    const stop = new AbortController();
    const run = { stop, fresh };
    this.running = run;
    const { text, query, options } = this;
    void (async () => {
      // Always awaited, so that showing never happens inside React's commit.
      let found: Match[] | null;
      try {
        found = await (text && query ? text.find(query, stop.signal, options, this.findPattern) : []);
      } catch (e) {
        if (stop.signal.aborted) return;
        this.running = null;
        const message = errorMessage(e);
        this.error = patternError(message) ?? message;
        this.show([], 0, "none");
        return;
      }
      if (!found || stop.signal.aborted) return;
      this.running = null;
      this.error = null;
      const { at, scroll } = choose(found);
      this.show(found, at, scroll);
    })();
  }

  private show(next: Match[], at: number, scroll: Scroll): void {
    this.matches = next;
    this.current = at;
    this.onView({ count: next.length, current: at, error: this.error });
    const { pane, marks } = this;
    if (!pane || !marks) return;
    // A match inside a folded callout is shown by opening it.
    if (next[at]) unfoldCalloutsAround(next[at].node);
    marks.show(next, at);
    if (scroll !== "none" && next[at]) {
      scrollToMatch(next[at], pane, scroll === "smooth");
      // A match read before its unit came in is gone: the landing is still to come.
      this.landing = inStandIn(next[at]) || (this.landing && !next[at].node.isConnected);
    }
  }
}
