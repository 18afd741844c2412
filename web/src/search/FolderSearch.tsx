// The folder search panel at the top of the navigation pane: the query goes
// to the host's folder search, and the hits are listed file by file.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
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

/** Hits put on the page with the answer; more than the list shows at once. */
const FIRST_HITS = 100;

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
        (next) => {
          setView(next);
          if (!next.searching) setSelected(0);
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

  // A long answer shows its first screenful at once and the rest after that
  // has been painted: building a couple of thousand rows would hold it up.
  const [wholeList, setWholeList] = useState<SearchResult[] | null>(null);
  const rendered = wholeList === view.results ? total : Math.max(FIRST_HITS, selected + 1);
  useEffect(() => {
    if (total <= FIRST_HITS || wholeList === view.results) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(() => setWholeList(view.results), 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [view.results, total, wholeList]);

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
