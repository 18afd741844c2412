import type { TreeNode } from "../host/protocol";

/** The first file in the tree's own order, looking into each folder before its next sibling. */
export function firstFile(node: TreeNode | null): string | null {
  for (const child of node?.children ?? []) {
    if (!child.isDir) return child.rel;
    const inside = firstFile(child);
    if (inside !== null) return inside;
  }
  return null;
}

export function docTitle(doc: string | null): string {
  return doc ? `${doc.split("/").pop()} — parchlet-markdown` : "parchlet-markdown";
}
