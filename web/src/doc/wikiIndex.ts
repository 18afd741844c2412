// The folder's index of wiki-link targets, built from the host's tree. The
// renderer knows nothing of the tree: it receives the resolver through its
// context.
import { dirName } from "../../renderer";
import type { TreeNode } from "../host/protocol";

export type WikiIndex = Map<string, string[]>;

const MD_EXT = /\.(md|markdown)$/i;

export function buildWikiIndex(tree: TreeNode | null | undefined): WikiIndex {
  const index: WikiIndex = new Map();
  const add = (key: string, rel: string) => {
    const list = index.get(key);
    if (!list) index.set(key, [rel]);
    else if (!list.includes(rel)) list.push(rel);
  };
  const walk = (node: TreeNode) => {
    if (!node.isDir && MD_EXT.test(node.rel)) {
      const stem = node.rel.replace(MD_EXT, "");
      add(stem.toLowerCase(), node.rel);
      add(stem.slice(stem.lastIndexOf("/") + 1).toLowerCase(), node.rel);
    }
    for (const child of node.children ?? []) walk(child);
  };
  if (tree) walk(tree);
  return index;
}

export function makeWikiResolver(index: WikiIndex) {
  return (target: string, fromDir: string): string | null => {
    const key = target.replace(/\\/g, "/").toLowerCase().replace(/\.(md|markdown)$/, "");
    let list = index.get(key);
    if (!list || list.length === 0) list = index.get(key.slice(key.lastIndexOf("/") + 1));
    if (!list || list.length === 0) return null;
    if (list.length === 1) return list[0];
    // Among namesakes the one beside the referring document wins, then the shallowest.
    const ranked = [...list].sort((a, b) => {
      const near = Number(dirName(b) === fromDir) - Number(dirName(a) === fromDir);
      if (near !== 0) return near;
      if (a.length !== b.length) return a.length - b.length;
      return a < b ? -1 : a > b ? 1 : 0;
    });
    return ranked[0];
  };
}
