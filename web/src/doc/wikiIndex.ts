// The folder's index of wiki-link targets, built from the host's tree. The
// renderer knows nothing of the tree: it receives the resolver through its
// context.
import { dirName } from "../../renderer";
import type { TreeNode } from "../host/protocol";

export type WikiIndex = Map<string, string[]>;

// One lower-casing per file and no pattern: a folder of 100,000 files is
// indexed in some 50 ms instead of 80-90. The stem is lower-cased without
// its extension, as a target is, so that a final sigma comes out alike.
export function buildWikiIndex(tree: TreeNode | null | undefined): WikiIndex {
  const index: WikiIndex = new Map();
  const add = (key: string, rel: string) => {
    const list = index.get(key);
    if (!list) index.set(key, [rel]);
    else if (!list.includes(rel)) list.push(rel);
  };
  const walk = (node: TreeNode) => {
    if (!node.isDir) {
      const rel = node.rel;
      const dot = rel.lastIndexOf(".");
      const ext = dot < 0 ? "" : rel.slice(dot + 1).toLowerCase();
      if (ext === "md" || ext === "markdown") {
        const stem = rel.slice(0, dot).toLowerCase();
        add(stem, rel);
        add(stem.slice(stem.lastIndexOf("/") + 1), rel);
      }
    }
    const children = node.children;
    if (children) for (let i = 0; i < children.length; i++) walk(children[i]);
  };
  if (tree) walk(tree);
  return index;
}

/**
 * The resolver over `tree`'s index, built when a wiki link first asks: a
 * document without one never pays for indexing a large folder, and a new
 * listing costs nothing until then.
 */
export function lazyWikiResolver(tree: TreeNode | null | undefined) {
  let resolve: ReturnType<typeof makeWikiResolver> | null = null;
  return (target: string, fromDir: string): string | null => (resolve ??= makeWikiResolver(buildWikiIndex(tree)))(target, fromDir);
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
