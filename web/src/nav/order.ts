// The pane's orders. Names compare by base letter (case and accents equal),
// and Array.prototype.sort is stable, so ties keep the tree's own order.
import type { TreeNode } from "../host/protocol";
import type { NavSort } from "../prefs/prefs";

const BASE_LETTERS = { sensitivity: "base" } as const;

/**
 * The name comparison for `locale` (the page's own when absent). Under the C
 * or POSIX locale the engine resolves to the POSIX collation, a code-point
 * order that sets capitals before small letters whatever the sensitivity;
 * there the root collation (English has no tailoring of it) gives the
 * case- and accent-blind order instead.
 */
export function nameCollator(locale?: string): Intl.Collator {
  const own = new Intl.Collator(locale, BASE_LETTERS);
  return /posix/i.test(own.resolvedOptions().locale) ? new Intl.Collator("en", BASE_LETTERS) : own;
}

const collator = nameCollator();

export const byName = (a: TreeNode, b: TreeNode) => collator.compare(a.name, b.name);
export const byPath = (a: TreeNode, b: TreeNode) => collator.compare(a.rel, b.rel);
export const byTime = (a: TreeNode, b: TreeNode) => (b.modifiedMs ?? 0) - (a.modifiedMs ?? 0);

/** One level of the nested tree: folders by name, then files. */
export function treeLevel(children: readonly TreeNode[], sort: NavSort): TreeNode[] {
  const dirs = children.filter((c) => c.isDir).sort(byName);
  const files = children.filter((c) => !c.isDir).sort(sort === "modified" ? byTime : byName);
  return [...dirs, ...files];
}

/** The root's own files, for the flat list. */
export function flatFiles(root: TreeNode, sort: NavSort): TreeNode[] {
  const files = (root.children ?? []).filter((c) => !c.isDir);
  return files.sort(sort === "modified" ? byTime : sort === "folder" ? byPath : byName);
}
