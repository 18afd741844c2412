// The find bar above the document: finds the query in the rendered page,
// diagrams and charts included, marks every match and steps through them.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { flushSync } from "react-dom";
import type { DocController, SearchSeed } from "../doc/controller";
import { ScrollKeeper } from "../doc/keeper";
import type { FindBarStore } from "./findBarStore";
import { unfoldCalloutsAround } from "../../renderer";
import { FindMarks, inStandIn, scrollToMatch } from "./findMarks";
import { chooseCurrent, counterText, stepIndex, type Match } from "./findText";
import { PageText } from "./pageText";
import { NO_OPTIONS, patternError, sameOptions, type SearchOptions } from "./searchOptions";
import { OptionToggles, toggleByKey } from "./OptionToggles";
import { hasUndrawnStandIns } from "../../renderer";

/**
 * A huge document's far units stand as their text, without their formulas,
 * diagrams and charts: matches inside those are counted once they are near.
 */
export const UNDRAWN_NOTE = "not counting formulas, diagrams and charts far off";
import "./search.css";

/** How long a seeded bar keeps its match centred while the page settles. */
export const SEED_RECENTRE_MS = 1000;
// Content that arrives after the page was searched (a diagram drawn late, a
// chart redrawn at a new width) is searched again once it has settled.
const LATE_CONTENT_MS = 120;

function sameMatch(a: Match, b: Match) {
  return a.node === b.node && a.start === b.start && a.end === b.end;
}

type Scroll = "smooth" | "instant" | "none";

interface BarProps {
  view: DocController;
  store: FindBarStore;
  text: PageText | null;
  seed: SearchSeed | null;
  focusCount: number;
}

function Bar({ view, store, text, seed, focusCount }: BarProps) {
  const { pane, reload, rendered } = useSyncExternalStore(view.subscribe, view.getState);
  const doc = view.doc;
  const [query, setQuery] = useState(seed?.query ?? "");
  const [options, setOptions] = useState<SearchOptions>(seed?.options ?? NO_OPTIONS);
  // The seed's ordinal counts occurrences under the seed's own switches.
  const liveSeed = useMemo(() => (seed && sameOptions(seed.options ?? NO_OPTIONS, options) ? seed : null), [seed, options]);
  // The host's refusal of a regular expression, shown beside the counter.
  const [error, setError] = useState<string | null>(null);
  const [count, setCount] = useState(0);
  const [current, setCurrent] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const matches = useRef<Match[]>([]);
  const currentRef = useRef(0);
  // The current match was scrolled to in a far unit's stand-in: once the unit
  // itself is in, the match is brought to the middle again.
  const landing = useRef(false);
  const opened = useRef(Date.now());
  const keeper = useRef(new ScrollKeeper());
  const marks = useMemo(() => (pane ? new FindMarks(pane) : null), [pane]);
  // The search under way: a newer one stops it at once. `fresh` when it was
  // asked for by a new query, document, reload or seed.
  const running = useRef<{ stop: AbortController; fresh: boolean } | null>(null);

  const show = useCallback(
    (next: Match[], at: number, scroll: Scroll) => {
      matches.current = next;
      currentRef.current = at;
      // The counter changes in the same frame as the marks, not a task later.
      flushSync(() => {
        setCount(next.length);
        setCurrent(at);
      });
      if (!pane || !marks) return;
      // A match inside a folded callout is shown by opening it.
      if (next[at]) unfoldCalloutsAround(next[at].node);
      marks.show(next, at);
      if (scroll !== "none" && next[at]) {
        scrollToMatch(next[at], pane, scroll === "smooth");
        // A match read before its unit came in is gone: the landing is still to come.
        landing.current = inStandIn(next[at]) || (landing.current && !next[at].node.isConnected);
      }
    },
    [pane, marks],
  );

  // Searches the page, then shows what `choose` picks. Typing on never waits
  // for the search of a shorter query: a new search stops the one before.
  const search = useCallback(
    (fresh: boolean, choose: (found: Match[]) => { at: number; scroll: Scroll }) => {
      running.current?.stop.abort();
      const stop = new AbortController();
      const run = { stop, fresh };
      running.current = run;
      void (async () => {
        // Always awaited, so that showing never happens inside React's commit.
        let found: Match[] | null;
        try {
          found = await (text && query ? text.find(query, stop.signal, options, view.deps.files.findPattern) : []);
        } catch (e) {
          if (stop.signal.aborted) return;
          running.current = null;
          const message = e instanceof Error ? e.message : String(e);
          setError(patternError(message) ?? message);
          show([], 0, "none");
          return;
        }
        if (!found || stop.signal.aborted) return;
        running.current = null;
        setError(null);
        const { at, scroll } = choose(found);
        show(found, at, scroll);
      })();
    },
    [text, query, options, view, show],
  );

  // Again on every query, document, reload and new seed.
  useEffect(() => {
    search(true, (found) => ({ at: chooseCurrent(found.length, liveSeed, query), scroll: "smooth" }));
  }, [search, liveSeed, query, options, doc, reload]);

  // The same occurrence stays current when the page is searched again
  // without the reader asking for another search: late content, or the whole
  // page shown once more.
  const searchAgain = useCallback(() => {
    if (running.current?.fresh) {
      search(true, (found) => ({ at: chooseCurrent(found.length, liveSeed, query), scroll: "smooth" }));
      return;
    }
    const before = matches.current[currentRef.current];
    const was = currentRef.current;
    search(false, (found) => {
      if (seed && Date.now() - opened.current < SEED_RECENTRE_MS) {
        return { at: chooseCurrent(found.length, liveSeed, query), scroll: "instant" };
      }
      const same = before ? found.findIndex((m) => sameMatch(m, before)) : -1;
      return { at: same >= 0 ? same : Math.min(was, Math.max(0, found.length - 1)), scroll: landing.current ? "instant" : "none" };
    });
  }, [search, liveSeed, query]);

  const firstRendered = useRef(rendered);
  useEffect(() => {
    if (rendered === firstRendered.current) return;
    searchAgain();
  }, [rendered, searchAgain]);

  // Late content: a seeded bar that has just opened goes back to its seed.
  useEffect(() => {
    if (!text) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = text.onChange(() => {
      clearTimeout(timer);
      timer = setTimeout(searchAgain, LATE_CONTENT_MS);
    });
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [text, searchAgain]);

  // Reading the page starts as the bar opens, before the first key.
  useEffect(() => text?.prepare(), [text]);

  // A seeded bar holds its match in the middle while pictures and diagrams
  // above it change the column's height.
  useEffect(() => {
    if (!seed || !pane) return;
    const k = keeper.current;
    k.start(
      pane,
      pane.querySelector(".pm-doc"),
      () => {
        const m = matches.current[currentRef.current];
        if (m) scrollToMatch(m, pane, false);
      },
      SEED_RECENTRE_MS,
    );
    return () => k.cancel();
  }, [seed, pane]);

  useEffect(
    () => () => {
      running.current?.stop.abort();
      marks?.clear();
    },
    [marks],
  );

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [focusCount]);

  const step = (by: number) => {
    const list = matches.current;
    if (!list.length) return;
    show(list, stepIndex(currentRef.current, by, list.length), "smooth");
  };

  const onBarKey = (e: React.KeyboardEvent) => {
    toggleByKey(e, options, setOptions);
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      step(e.shiftKey ? -1 : 1);
    } else if (e.key === "Escape") {
      e.preventDefault();
      store.close();
    }
  };

  return (
    <div className="pm-search" role="search" onKeyDown={onBarKey}>
      <input
        ref={input}
        className="pm-search__input"
        type="text"
        placeholder="Find in document…"
        aria-label="Find in document"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={onKey}
        spellCheck={false}
      />
      <OptionToggles options={options} onChange={setOptions} />
      <span className="pm-search__count" aria-live="polite">
        {counterText(query, count, current)}
        {query && pane && hasUndrawnStandIns(pane) && <span className="pm-search__partial">{UNDRAWN_NOTE}</span>}
      </span>
      {error !== null && (
        <span className="pm-search__error" role="status" title={error}>
          {error}
        </span>
      )}
      <button type="button" className="pm-btn pm-btn--icon" aria-label="Previous match" title="Previous match" onClick={() => step(-1)}>
        ↑
      </button>
      <button type="button" className="pm-btn pm-btn--icon" aria-label="Next match" title="Next match" onClick={() => step(1)}>
        ↓
      </button>
      <button type="button" className="pm-btn pm-btn--icon" aria-label="Close search" title="Close search" onClick={store.close}>
        ✕
      </button>
    </div>
  );
}

/** The find bar while it is open; a fresh one for each seed. The page's
 * text, once read, is kept while the bar is closed. */
export function FindBar({ view, store }: { view: DocController; store: FindBarStore }) {
  const { open, seed, seedCount, focusCount } = useSyncExternalStore(store.subscribe, store.getState);
  const pane = useSyncExternalStore(view.subscribe, () => view.getState().pane);
  const text = useMemo(() => (pane ? new PageText(pane) : null), [pane]);
  useEffect(() => () => text?.dispose(), [text]);
  if (!open) return null;
  return <Bar key={seedCount} view={view} store={store} text={text} seed={seed} focusCount={focusCount} />;
}
