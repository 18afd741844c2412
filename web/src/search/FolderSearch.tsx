// The folder search panel at the top of the navigation pane: the query goes
// to the host's folder search, and the hits are listed file by file.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import type { FileAccess } from "../files/fileAccess";
import type { SearchHit, SearchResult } from "../host/protocol";
import {
  SearchRequests,
  boldParts,
  firstHitIndices,
  hasVisible,
  hitAt,
  metaText,
  type SearchView,
} from "./folderSearch";
import "./search.css";

/**
 * Hits put on the page with the answer, and with each step after it. The
 * engine's layout of a row costs about a third of a millisecond, so a
 * capped answer of a couple of thousand rows built at once would hold the
 * window for most of a second; a step stays well inside a few frames.
 */
const HITS_PER_STEP = 100;

interface Props {
  files: FileAccess;
  includeData: boolean;
  /** Opens `rel` with the find bar on its occurrence `ordinal` of `query`. */
  onOpenHit(rel: string, ordinal: number, query: string): void;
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

// The least scrolling that shows the selected hit below its file's sticky header.
function reveal(list: HTMLElement, hit: HTMLElement) {
  const header = hit.closest(".pm-fsearch__file")?.querySelector<HTMLElement>(".pm-fsearch__filehdr");
  const box = list.getBoundingClientRect();
  const at = hit.getBoundingClientRect();
  const top = box.top + (header?.offsetHeight ?? 0);
  if (at.top < top) list.scrollTop -= top - at.top;
  else if (at.bottom > box.bottom) list.scrollTop += at.bottom - box.bottom;
}

export function FolderSearch({ files, includeData, onOpenHit }: Props) {
  const [query, setQuery] = useState("");
  const [view, setView] = useState<SearchView>({ results: [], searching: false, error: null });
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const requests = useMemo(
    () =>
      new SearchRequests(
        (q, data) => files.searchFolder(q, data),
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
  const changeQuery = (next: string) => {
    queryNow.current = next;
    setQuery(next);
    requests.change(next, includeData);
  };
  useEffect(() => requests.change(queryNow.current, includeData), [requests, includeData]);

  const visible = hasVisible(query);
  const results = visible ? view.results : [];
  const { first, total } = firstHitIndices(results);
  const meta = metaText(query, view);

  // A long answer shows its first screenful at once and the rest a step at
  // a time, each after the one before has been painted.
  const [grown, setGrown] = useState<{ results: SearchResult[]; hits: number } | null>(null);
  const listed = grown?.results === view.results ? grown.hits : HITS_PER_STEP;
  const rendered = Math.max(listed, selected + 1);
  useEffect(() => {
    if (listed >= total) return;
    const results = view.results;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(() => setGrown({ results, hits: listed + HITS_PER_STEP }), 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [view.results, total, listed]);

  useEffect(() => {
    const el = list.current?.querySelector<HTMLElement>(".pm-fsearch__hit.is-sel");
    if (el && list.current) reveal(list.current, el);
  }, [selected, results]);

  const open = (flat: number) => {
    const at = hitAt(results, flat);
    if (!at) return;
    setSelected(flat);
    onOpenHit(at.file.rel, at.file.hits[at.hit].ordinal, query);
  };

  const onKey = (e: KeyboardEvent) => {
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
        <input
          ref={input}
          className="pm-fsearch__input"
          type="text"
          placeholder="Search this folder…"
          aria-label="Search folder"
          value={query}
          onChange={(e) => changeQuery(e.target.value)}
          spellCheck={false}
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
        <div className="pm-fsearch__results" ref={list}>
          {results.map((file, f) => first[f] < rendered && (
            <div className="pm-fsearch__file" key={file.rel}>
              <button type="button" className="pm-fsearch__filehdr" title={`Open ${file.rel}`} onClick={() => open(first[f])}>
                <span className="pm-fsearch__filename">{file.name}</span>
                <span className="pm-fsearch__filecount">
                  {file.hits.length}
                  {file.truncated ? "+" : ""}
                </span>
              </button>
              {file.hits.slice(0, rendered - first[f]).map((hit, h) => {
                const flat = first[f] + h;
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
            </div>
          ))}
        </div>
      )}
      {results.some((r) => r.truncated) && <div className="pm-fsearch__trunc">Results truncated — refine your query.</div>}
    </div>
  );
}
