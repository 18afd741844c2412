// What a tree answer has to tell beside its entries, as the notes the
// window shows: folders that could not be read, and a root that is gone.
import type { TreeNode } from "../host/protocol";

export const ROOT_GONE_NOTE = "The folder was moved or deleted.";
export const CLOSE_FOLDER = "Close folder";

const NAMED = 3;

/** The note for folders not told of before, or null when there is none. */
export function unreadableNote(rels: readonly string[], rootName: string): string | null {
  if (rels.length === 0) return null;
  const names = rels.map((rel) => `"${rel === "" ? rootName : rel}"`);
  if (names.length === 1) return `Could not read the folder ${names[0]}.`;
  const shown = names.slice(0, NAMED);
  const more = names.length - shown.length;
  const list = more > 0 ? `${shown.join(", ")} and ${more} more` : `${shown.slice(0, -1).join(", ")} and ${shown.at(-1)}`;
  return `Could not read ${names.length} folders: ${list}.`;
}

/**
 * Tells each thing once per opened root: `told` keeps what was said. Answers
 * what to say now: the gone note wins (a removed root cannot be read at all).
 */
export function treeNews(tree: TreeNode | null, told: { unreadable: Set<string>; gone: boolean }) {
  if (!tree) return { unreadable: null, gone: false };
  const gone = Boolean(tree.gone) && !told.gone;
  if (tree.gone) told.gone = true;
  const fresh = (tree.unreadable ?? []).filter((rel) => !told.unreadable.has(rel));
  fresh.forEach((rel) => told.unreadable.add(rel));
  return { unreadable: tree.gone ? null : unreadableNote(fresh, tree.name), gone };
}
