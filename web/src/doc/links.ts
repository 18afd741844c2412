// Pieces of the link router that need no window: splitting a link target
// and moving between root-relative and absolute paths (its percent-escapes
// are read by the renderer's decodePath).

export function splitHref(href: string): { path: string; fragment: string | null } {
  const hash = href.indexOf("#");
  return hash < 0 ? { path: href, fragment: null } : { path: href.slice(0, hash), fragment: href.slice(hash + 1) };
}

export const isMarkdownPath = (path: string) => /\.(md|markdown)$/i.test(path);

/** A mail address, which leaves the reader the way a web address does. */
export const isMailLink = (href: string) => /^mailto:/i.test(href);

/**
 * The root-relative form of an absolute target inside the root, or null. Lets
 * an absolute link or a file URL that points into the folder open like a
 * relative one.
 */
export function relativeToRoot(root: string | null, target: string): string | null {
  if (!root) return null;
  const base = root.replace(/[\\/]+$/, "");
  if (target.length <= base.length + 1 || !target.startsWith(base)) return null;
  const sep = target[base.length];
  if (sep !== "/" && sep !== "\\") return null;
  return target.slice(base.length + 1).replace(/\\/g, "/");
}

/** An absolute path for a document of the root, as the recent lists keep it. */
export function absoluteDoc(root: string | null, rel: string): string {
  return root ? `${root.replace(/[\\/]+$/, "")}/${rel}` : rel;
}
