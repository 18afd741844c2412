// The folder search panel at the top of the navigation pane: the query goes
// to the host's folder search, and the hits are listed file by file.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import type { FileAccess } from "../files/fileAccess";
import type { SearchHit } from "../host/protocol";
import {
  SearchRequests,
  boldParts,
  firstHitIndices,
  hasVisible,
  hitAt,
  metaText,
  type SearchView,
} from "./folderSearch";
import { OVERSCAN_PX, revealScroll, useRowHeight, useViewport } from "../nav/viewport";
import { hitTop, resultsWindow } from "./resultsWindow";
import { NO_OPTIONS, type SearchOptions } from "./searchOptions";
import { toggleByKey } from "./OptionToggles";
import { SearchField } from "./SearchField";
import "./search.css";

/**
 * A file header's and a hit's height before one is laid out. Only the hits
 * in view get elements: the engine's layout of a row costs about a third of
 * a millisecond, and a capped answer holds a couple of thousand.
 */
const HEADER_GUESS = 24;
const HIT_GUESS = 22;

interface Props {
  files: FileAccess;
  includeData: boolean;
  /** Opens `rel` with the find bar on its occurrence `ordinal` of `query`. */
  onOpenHit(rel: string, ordinal: number, query: string, options: SearchOptions): void;
}

function Preview({ hit }: { hit: SearchHit }) {
  const parts = boldParts(hit.preview, hit.start, hit.len);
  if (!parts) return <span className="pm-fsearch__preview">{hit.preview}</span>;
  return (
    <span className="pm-fsearch__preview">
      {parts.before}
      <b>{parts.bold}</b>
      {parts.after}
    </span>
  );
}

export function FolderSearch({ files, includeData, onOpenHit }: Props) {
  const [query, setQuery] = useState("");
  const [options, setOptions] = useState<SearchOptions>(NO_OPTIONS);
  const [view, setView] = useState<SearchView>({ results: [], searching: false, error: null });
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [listView, scrollListTo] = useViewport(list);
  const header = useRowHeight(list, ".pm-fsearch__filehdr", HEADER_GUESS).height;
  const hitHeight = useRowHeight(list, ".pm-fsearch__hit", HIT_GUESS).height;
  const requests = useMemo(
    () =>
      new SearchRequests(
        (q, data, opts) => files.searchFolder(q, data, opts),
        (next, answered) => {
          const apply = () => {
            setView(next);
            if (!next.searching) setSelected(0);
          };
          // An answer is on the page in the task it arrived in, not a task
          // later: the reader has waited for it already.
          if (answered) flushSync(apply);
          else apply();
        },
      ),
    [files],
  );
  useEffect(() => () => requests.dispose(), [requests]);
  // The delay counts from the key itself, not from the frame after it,
  // which on a long page comes much later.
  const queryNow = useRef(query);
  const optionsNow = useRef(options);
  const changeQuery = (next: string) => {
    queryNow.current = next;
    setQuery(next);
    requests.change(next, includeData, optionsNow.current);
  };
  const changeOptions = (next: SearchOptions) => {
    optionsNow.current = next;
    setOptions(next);
    requests.change(queryNow.current, includeData, next);
  };
  useEffect(() => requests.change(queryNow.current, includeData, optionsNow.current), [requests, includeData]);

  const visible = hasVisible(query);
  const results = visible ? view.results : [];
  const { first, total } = firstHitIndices(results);
  const meta = metaText(query, view);

  const counts = useMemo(() => results.map((r) => r.hits.length), [results]);
  const shown = resultsWindow(counts, header, hitHeight, listView.top - OVERSCAN_PX, listView.top + listView.height + OVERSCAN_PX);

  // The selected hit comes into view below its file's sticky header, by the least scrolling.
  useLayoutEffect(() => {
    const at = hitAt(results, selected);
    if (!at || !list.current) return;
    const top = hitTop(counts, header, hitHeight, results.indexOf(at.file), at.hit);
    const to = revealScroll(list.current, top, hitHeight, header);
    if (to !== null) scrollListTo(to);
    // Only a new selection or a new answer moves the list; measuring does not.
  }, [selected, results]);

  const open = (flat: number) => {
    const at = hitAt(results, flat);
    if (!at) return;
    setSelected(flat);
    onOpenHit(at.file.rel, at.file.hits[at.hit].ordinal, query, options);
  };

  const onKey = (e: KeyboardEvent) => {
    if (toggleByKey(e, options, changeOptions)) return;
    if (e.key === "Escape") {
      e.preventDefault();
      if (query) changeQuery("");
      else input.current?.blur();
    } else if (total > 0 && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
      e.preventDefault();
      setSelected((s) => Math.min(total - 1, Math.max(0, s + (e.key === "ArrowDown" ? 1 : -1))));
    } else if (total > 0 && e.key === "Enter") {
      e.preventDefault();
      open(Math.min(selected, total - 1));
    }
  };

  return (
    <div className="pm-fsearch" onKeyDown={onKey}>
      <div className="pm-fsearch__bar">
        <SearchField
          inputRef={input}
          className="pm-fsearch__input"
          placeholder="Search this folder…"
          label="Search folder"
          query={query}
          onQuery={changeQuery}
          options={options}
          onOptions={changeOptions}
        />
        <button
          type="button"
          className="pm-fsearch__clear"
          aria-label="Clear folder search"
          title="Clear"
          onClick={() => {
            changeQuery("");
            input.current?.focus();
          }}
        >
          ✕
        </button>
      </div>
      {meta !== null && (
        <div className={view.error !== null && !view.searching ? "pm-fsearch__meta is-error" : "pm-fsearch__meta"} aria-live="polite">
          {meta}
        </div>
      )}
      {results.length > 0 && (
        <div className="pm-fsearch__results">
          <div ref={list}>
            {shown.before > 0 && <div style={{ height: shown.before }} />}
            {shown.blocks.map(({ file: f, from, to }) => {
              const file = results[f];
              return (
                <div className="pm-fsearch__file" key={file.rel}>
                  <button type="button" className="pm-fsearch__filehdr" title={`Open ${file.rel}`} onClick={() => open(first[f])}>
                    <span className="pm-fsearch__filename">{file.name}</span>
                    <span className="pm-fsearch__filecount">
                      {file.hits.length}
                      {file.truncated ? "+" : ""}
                    </span>
                  </button>
                  {from > 0 && <div style={{ height: from * hitHeight }} />}
                  {file.hits.slice(from, to).map((hit, h) => {
                    const flat = first[f] + from + h;
                    return (
                      <button
                        type="button"
                        key={hit.ordinal}
                        className={flat === selected ? "pm-fsearch__hit is-sel" : "pm-fsearch__hit"}
                        onClick={() => open(flat)}
                      >
                        <span className="pm-fsearch__linenum">{hit.line}</span>
                        <Preview hit={hit} />
                      </button>
                    );
                  })}
                  {to < file.hits.length && <div style={{ height: (file.hits.length - to) * hitHeight }} />}
                </div>
              );
            })}
            {shown.after > 0 && <div style={{ height: shown.after }} />}
          </div>
        </div>
      )}
      {results.some((r) => r.truncated) && <div className="pm-fsearch__trunc">Results truncated — refine your query.</div>}
    </div>
  );
}
