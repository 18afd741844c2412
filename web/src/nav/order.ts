// The pane's orders. Names compare by base letter (case and accents equal),
// and Array.prototype.sort is stable, so ties keep the tree's own order.
import type { TreeNode } from "../host/protocol";
import type { NavSort } from "../prefs/prefs";

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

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
