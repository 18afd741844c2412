// The rows the pane shows, as one flat list: the nested tree is walked once
// through its expanded folders, so only the rows in view need elements and
// each still tells its level, its place and its level's size.
import type { TreeNode } from "../host/protocol";
import type { NavSort } from "../prefs/prefs";
import { flatFiles, treeLevel } from "./order";

export interface TreeRow {
  node: TreeNode;
  /** 0 for the root's children. */
  depth: number;
  /** Place among its level's rows, from 1, and how many there are. */
  pos: number;
  size: number;
  /** For a folder: whether its children follow. */
  open?: boolean;
}

// A level is sorted once per order: opening one folder of a large tree must
// not sort every other level again. "folder" and "name" order a level alike.
const sortedLevels = new WeakMap<TreeNode, Map<string, TreeNode[]>>();

function sortedChildren(node: TreeNode, sort: NavSort): TreeNode[] {
  const key = sort === "modified" ? "modified" : "name";
  let bySort = sortedLevels.get(node);
  if (!bySort) sortedLevels.set(node, (bySort = new Map()));
  let level = bySort.get(key);
  if (!level) bySort.set(key, (level = treeLevel(node.children ?? [], sort)));
  return level;
}

/** The nested tree's rows, top to bottom. */
export function treeRows(root: TreeNode, sort: NavSort, expanded: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (node: TreeNode, depth: number) => {
    const level = sortedChildren(node, sort);
    for (let i = 0; i < level.length; i++) {
      const child = level[i];
      if (!child.isDir) {
        rows.push({ node: child, depth, pos: i + 1, size: level.length });
        continue;
      }
      const open = expanded.has(child.rel);
      rows.push({ node: child, depth, pos: i + 1, size: level.length, open });
      if (open) walk(child, depth + 1);
    }
  };
  walk(root, 0);
  return rows;
}

/** The flat list's rows: the root's own files. */
export function flatRows(root: TreeNode, sort: NavSort): TreeRow[] {
  const files = flatFiles(root, sort);
  return files.map((node, i) => ({ node, depth: 0, pos: i + 1, size: files.length }));
}

/** What a key does on the row at `at`: move the focus to a row, or open or close a folder. */
export type RowMove = { focus: number } | { toggle: string } | null;

export function rowKey(rows: readonly TreeRow[], at: number, key: string): RowMove {
  const row = rows[at];
  if (!row) return rows.length && (key === "ArrowDown" || key === "Home") ? { focus: 0 } : null;
  switch (key) {
    case "ArrowDown":
      return { focus: Math.min(rows.length - 1, at + 1) };
    case "ArrowUp":
      return { focus: Math.max(0, at - 1) };
    case "Home":
      return { focus: 0 };
    case "End":
      return { focus: rows.length - 1 };
    case "ArrowRight":
      if (!row.node.isDir) return null;
      if (!row.open) return { toggle: row.node.rel };
      return rows[at + 1]?.depth > row.depth ? { focus: at + 1 } : null;
    case "ArrowLeft":
      if (row.open) return { toggle: row.node.rel };
      for (let i = at - 1; i >= 0; i--) if (rows[i].depth < row.depth) return { focus: i };
      return null;
    default:
      return null;
  }
}

/**
 * Type-ahead: the next row whose name begins with `typed` (letter case
 * ignored), looking past the current row for a first letter so that
 * pressing it again steps through the names that share it.
 */
export function rowByPrefix(rows: readonly TreeRow[], at: number, typed: string): number | null {
  const prefix = typed.toLocaleLowerCase();
  const from = typed.length === 1 ? at + 1 : Math.max(0, at);
  for (let k = 0; k < rows.length; k++) {
    const i = (from + k) % rows.length;
    if (rows[i].node.name.toLocaleLowerCase().startsWith(prefix)) return i;
  }
  return null;
}
