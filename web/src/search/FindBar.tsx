// The find bar above the document: finds the query in the rendered page,
// diagrams and charts included, marks every match and steps through them.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { DocController, SearchSeed } from "../doc/controller";
import { ScrollKeeper } from "../doc/keeper";
import type { FindBarStore } from "./findBarStore";
import { clearMarks, isOwnMark, markMatches, scrollToMatch } from "./findMarks";
import { TextIndex, chooseCurrent, counterText, stepIndex, type Match } from "./findText";
import "./search.css";

/** How long a seeded bar keeps its match centred while the page settles. */
export const SEED_RECENTRE_MS = 1000;
// Content that arrives after the page was searched (a diagram drawn late, a
// chart redrawn at a new width) is searched again once it has settled.
const LATE_CONTENT_MS = 120;

function sameMatch(a: Match, b: Match) {
  return a.node === b.node && a.start === b.start && a.end === b.end;
}

// Ignores the find bar's own rectangles, so that drawing marks never triggers
// another search.
function pageChanged(records: MutationRecord[]) {
  return records.some(
    (r) => r.type !== "childList" || [...r.addedNodes, ...r.removedNodes].some((n) => !isOwnMark(n)),
  );
}

interface BarProps {
  view: DocController;
  store: FindBarStore;
  seed: SearchSeed | null;
  focusCount: number;
}

function Bar({ view, store, seed, focusCount }: BarProps) {
  const { pane, reload, rendered } = useSyncExternalStore(view.subscribe, view.getState);
  const doc = view.doc;
  const [query, setQuery] = useState(seed?.query ?? "");
  const [count, setCount] = useState(0);
  const [current, setCurrent] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const index = useRef<TextIndex | null>(null);
  const matches = useRef<Match[]>([]);
  const currentRef = useRef(0);
  const opened = useRef(Date.now());
  const keeper = useRef(new ScrollKeeper());

  const show = useCallback(
    (next: Match[], at: number, scroll: "smooth" | "instant" | "none") => {
      matches.current = next;
      currentRef.current = at;
      setCount(next.length);
      setCurrent(at);
      if (!pane) return;
      markMatches(next, at, pane);
      if (scroll !== "none" && next[at]) scrollToMatch(next[at], pane, scroll === "smooth");
    },
    [pane],
  );

  const search = useCallback((): Match[] => {
    if (!pane || !query) return [];
    index.current ??= new TextIndex(pane);
    return index.current.find(query);
  }, [pane, query]);

  // Again on every query, document, reload and new seed. Run as a task of
  // its own, so that keys typed in a burst are all taken first and only the
  // last query is searched and marked.
  useEffect(() => {
    const timer = setTimeout(() => {
      index.current = null;
      const found = search();
      show(found, chooseCurrent(found.length, seed, query), "smooth");
    }, 0);
    return () => clearTimeout(timer);
  }, [search, show, seed, query, doc, reload]);

  // The same occurrence stays current when the page is searched again
  // without the reader asking for another search: late content, or the whole
  // page shown once more.
  const searchAgain = useCallback(() => {
    const before = matches.current[currentRef.current];
    index.current = null;
    const found = search();
    if (seed && Date.now() - opened.current < SEED_RECENTRE_MS) {
      show(found, chooseCurrent(found.length, seed, query), "instant");
      return;
    }
    const same = before ? found.findIndex((m) => sameMatch(m, before)) : -1;
    show(found, same >= 0 ? same : Math.min(currentRef.current, Math.max(0, found.length - 1)), "none");
  }, [search, show, seed, query]);

  const firstRendered = useRef(rendered);
  useEffect(() => {
    if (rendered === firstRendered.current) return;
    const timer = setTimeout(searchAgain, 0);
    return () => clearTimeout(timer);
  }, [rendered, searchAgain]);

  // Late content: a seeded bar that has just opened goes back to its seed.
  useEffect(() => {
    if (!pane) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const observer = new MutationObserver((records) => {
      if (!pageChanged(records)) return;
      index.current = null;
      clearTimeout(timer);
      timer = setTimeout(searchAgain, LATE_CONTENT_MS);
    });
    observer.observe(pane, { childList: true, subtree: true, characterData: true });
    return () => {
      clearTimeout(timer);
      observer.disconnect();
    };
  }, [pane, searchAgain]);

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

  useEffect(() => () => clearMarks(pane), [pane]);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [focusCount]);

  const step = (by: number) => {
    const list = matches.current;
    if (!list.length) return;
    show(list, stepIndex(currentRef.current, by, list.length), "smooth");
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
    <div className="pm-search" role="search">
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
      <span className="pm-search__count" aria-live="polite">
        {counterText(query, count, current)}
      </span>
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

/** The find bar while it is open; a fresh one for each seed. */
export function FindBar({ view, store }: { view: DocController; store: FindBarStore }) {
  const { open, seed, seedCount, focusCount } = useSyncExternalStore(store.subscribe, store.getState);
  if (!open) return null;
  return <Bar key={seedCount} view={view} store={store} seed={seed} focusCount={focusCount} />;
}
