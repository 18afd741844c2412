import { useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { TreeNode } from "../host/protocol";
import type { NavSort } from "../prefs/prefs";
import { formatRowDate } from "../format/figures";
import { flatRows, rowByPrefix, rowKey, treeRows, type TreeRow } from "./treeRows";
import { revealScroll, rowOffsets, rowRange, useRowHeight, useViewport } from "./viewport";

export const indent = (depth: number) => 8 + 14 * depth;

/** A row's height before one is laid out: the pane's font and padding at the default size. */
const ROW_GUESS = 25;
/** Letters typed within this time make one type-ahead prefix. */
const TYPE_AHEAD_MS = 700;

interface RowProps {
  row: TreeRow;
  sort: NavSort;
  doc: string | null;
  onOpen: (rel: string) => void;
  onToggle?: (rel: string) => void;
  tabStop: boolean;
  onFocus: () => void;
}

function Row({ row, sort, doc, onOpen, onToggle, tabStop, onFocus }: RowProps) {
  const { node, depth } = row;
  const common = { type: "button" as const, style: { paddingLeft: indent(depth) }, title: node.rel, tabIndex: tabStop ? 0 : -1, onFocus };
  if (node.isDir) {
    return (
      <button {...common} className="pm-tree__dir" onClick={() => onToggle?.(node.rel)}>
        <span className="pm-tree__twisty" aria-hidden="true">
          {row.open ? "▾" : "▸"}
        </span>
        <span className="pm-tree__name">{node.name}</span>
      </button>
    );
  }
  const active = node.rel === doc;
  const dated = sort === "modified" && node.modifiedMs != null;
  return (
    <button {...common} className={`pm-tree__file${active ? " is-active" : ""}`} onClick={() => onOpen(node.rel)}>
      <span className="pm-tree__name">{node.name}</span>
      {dated && (
        <span className="pm-tree__date" title="Last modified">
          {formatRowDate(node.modifiedMs!)}
        </span>
      )}
    </button>
  );
}

const indexOf = (rows: readonly TreeRow[], rel: string | null) => (rel === null ? -1 : rows.findIndex((r) => r.node.rel === rel));

interface ListProps {
  rows: readonly TreeRow[];
  sort: NavSort;
  doc: string | null;
  onOpen: (rel: string) => void;
  /** Folders open and close; without it the list is flat. */
  onToggle?: (rel: string) => void;
}

/**
 * The rows as one tree whose elements exist only for the rows in view (and
 * the row that holds the keyboard focus). Each item still says its level,
 * place and level size, so a screen reader knows the whole. One row is in
 * the tab order; arrows, Home, End and typed letters move between rows.
 */
function RowList({ rows, sort, doc, onOpen, onToggle }: ListProps) {
  const list = useRef<HTMLUListElement>(null);
  const [view, scrollListTo] = useViewport(list);
  // Each kind of row keeps its own laid-out height (a folder's twisty may
  // stand taller than a name), so rows stand as they would in the flow.
  const fileRow = useRowHeight(list, ":scope > li > .pm-tree__file", ROW_GUESS);
  const dirRow = useRowHeight(list, ":scope > li > .pm-tree__dir", fileRow.height);
  const offsets = useMemo(
    () => rowOffsets(rows.length, (i) => (rows[i].node.isDir ? dirRow.height : fileRow.height)),
    [rows, fileRow.height, dirRow.height],
  );
  const { start, end } = rowRange(view, offsets);

  const [focusRel, setFocusRel] = useState<string | null>(null);
  const tabAt = useMemo(() => {
    for (const rel of [focusRel, doc]) {
      const i = indexOf(rows, rel);
      if (i >= 0) return i;
    }
    return 0;
  }, [rows, focusRel, doc]);

  const scrollTo = (i: number) => {
    const to = list.current && revealScroll(list.current, offsets[i], offsets[i + 1] - offsets[i]);
    if (to !== null && to !== undefined) scrollListTo(to);
  };

  // The focus moves once its row is on the page.
  const pendingFocus = useRef<string | null>(null);
  const focusRow = (i: number) => {
    const rel = rows[i].node.rel;
    pendingFocus.current = rel;
    setFocusRel(rel);
    scrollTo(i);
  };
  useLayoutEffect(() => {
    const rel = pendingFocus.current;
    if (rel === null) return;
    const at = indexOf(rows, rel);
    const button = list.current?.querySelector<HTMLElement>(`:scope > li[data-row="${at}"] > button`);
    if (!button) return;
    pendingFocus.current = null;
    // Moved by a key, the focus is shown even where a click put it before.
    button.focus({ preventScroll: true, focusVisible: true } as FocusOptions);
  });

  // A document opened elsewhere (a link, history) is scrolled to when its
  // row is listed; rows are only placed right once one has been measured.
  const revealed = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (!fileRow.measured || doc === null || revealed.current === doc) return;
    revealed.current = doc;
    const at = indexOf(rows, doc);
    if (at >= 0) scrollTo(at);
  });

  const typed = useRef({ text: "", at: 0 });
  const onKey = (e: KeyboardEvent<HTMLUListElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const li = (e.target as HTMLElement).closest<HTMLElement>("li[data-row]");
    const at = li ? Number(li.dataset.row) : tabAt;
    const move = onToggle || (e.key !== "ArrowLeft" && e.key !== "ArrowRight") ? rowKey(rows, at, e.key) : null;
    if (move) {
      e.preventDefault();
      if ("focus" in move) focusRow(move.focus);
      else onToggle?.(move.toggle);
      return;
    }
    const now = e.timeStamp;
    const going = now - typed.current.at < TYPE_AHEAD_MS;
    // A space belongs to a name being typed; otherwise it presses the row.
    if (e.key.length !== 1 || (e.key === " " && !going)) return;
    const text = going ? typed.current.text + e.key : e.key;
    typed.current = { text, at: now };
    const found = rowByPrefix(rows, at, text);
    e.preventDefault();
    if (found !== null) focusRow(found);
  };

  const shown: number[] = [];
  for (let i = start; i < end; i++) shown.push(i);
  if (tabAt < start || tabAt >= end) {
    if (tabAt < rows.length) shown.push(tabAt);
  }

  return (
    <ul
      ref={list}
      className={onToggle ? "pm-tree pm-tree--virtual" : "pm-tree pm-tree--flat pm-tree--virtual"}
      role="tree"
      aria-label="Markdown files"
      style={{ height: offsets[rows.length] }}
      onKeyDown={onKey}
    >
      {shown.map((i) => {
        const r = rows[i];
        const active = r.node.rel === doc;
        return (
          <li
            key={r.node.rel}
            role="treeitem"
            data-row={i}
            aria-level={r.depth + 1}
            aria-setsize={r.size}
            aria-posinset={r.pos}
            aria-expanded={r.node.isDir ? Boolean(r.open) : undefined}
            aria-selected={r.node.isDir ? undefined : active}
            style={{ top: offsets[i] }}
          >
            <Row row={r} sort={sort} doc={doc} onOpen={onOpen} onToggle={onToggle} tabStop={i === tabAt} onFocus={() => setFocusRel(r.node.rel)} />
          </li>
        );
      })}
    </ul>
  );
}

interface ViewProps {
  root: TreeNode;
  sort: NavSort;
  doc: string | null;
  onOpen: (rel: string) => void;
}

// Expansion lives here, keyed by rel: it outlasts new listings and sort
// changes, and goes when this view is unmounted.
export function TreeView({ root, sort, doc, onOpen }: ViewProps) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const onToggle = (rel: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (!next.delete(rel)) next.add(rel);
      return next;
    });
  const rows = useMemo(() => treeRows(root, sort, expanded), [root, sort, expanded]);
  return <RowList rows={rows} sort={sort} doc={doc} onOpen={onOpen} onToggle={onToggle} />;
}

/** The root's own files, or the word that there are none. */
export function FlatList({ root, sort, doc, onOpen }: ViewProps) {
  const rows = useMemo(() => flatRows(root, sort), [root, sort]);
  if (rows.length === 0) {
    return <p className="pm-nav__empty">No markdown files in this folder. Turn on Subfolders to see nested files.</p>;
  }
  return <RowList rows={rows} sort={sort} doc={doc} onOpen={onOpen} />;
}
