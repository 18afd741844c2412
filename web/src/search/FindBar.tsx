// The find bar above the document: finds the query in the rendered page,
// diagrams and charts included, marks every match and steps through them.
// What a search found and which match is current is its session's
// (findSession.ts); the bar holds what the reader types.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { flushSync } from "react-dom";
import type { DocController, SearchSeed } from "../doc/controller";
import type { FindBarStore } from "./findBarStore";
import { hasUndrawnStandIns } from "../../renderer";
import { counterText } from "./findText";
import { PageText } from "./pageText";
import { NO_OPTIONS, type SearchOptions } from "./searchOptions";
import { toggleByKey } from "./OptionToggles";
import { SearchField } from "./SearchField";
import { FindSession, NO_MATCHES, type FindView } from "./findSession";

/**
 * A huge document's far units stand as their text, without their formulas,
 * diagrams and charts: matches inside those are counted once they are near.
 */
export const UNDRAWN_NOTE = "not counting formulas, diagrams and charts far off";
import "./search.css";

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
  const [{ count, current, error }, setFound] = useState<FindView>(NO_MATCHES);
  const input = useRef<HTMLInputElement>(null);
  // The counter changes in the same frame as the marks, not a task later.
  const [session] = useState(
    () =>
      new FindSession(
        seed,
        (pattern, texts, opts) => view.deps.files.findPattern(pattern, texts, opts),
        (found) => flushSync(() => setFound(found)),
      ),
  );

  useEffect(() => session.attach(pane, text), [session, pane, text]);

  // Again on every query, document, reload and new seed.
  useEffect(() => session.find(query, options, seed), [session, pane, text, query, options, seed, doc, reload]);

  const firstRendered = useRef(rendered);
  useEffect(() => {
    if (rendered !== firstRendered.current) session.again();
  }, [session, rendered]);

  useEffect(() => session.holdSeed(), [session, seed, pane]);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [focusCount]);

  const step = (by: number) => session.step(by);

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
      <SearchField
        inputRef={input}
        className="pm-search__input"
        placeholder="Find in document…"
        label="Find in document"
        query={query}
        onQuery={setQuery}
        onKeyDown={onKey}
        options={options}
        onOptions={setOptions}
      />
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
