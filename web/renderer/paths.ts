/** Joins a folder and a relative path; ".." never climbs above the root. */
export function joinPath(dir: string, rel: string): string {
  const r = rel.startsWith("./") ? rel.slice(2) : rel;
  const joined = dir === "" ? r : `${dir}/${r}`;
  const kept: string[] = [];
  for (const seg of joined.split("/")) {
    if (seg === "" || seg === ".") continue;
    if (seg === "..") kept.pop();
    else kept.push(seg);
  }
  return kept.join("/");
}

export function dirName(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? "" : path.slice(0, i);
}

/** Path of `to` as seen from the folder `from`, both root-relative. */
export function relativePath(from: string, to: string): string {
  const a = from === "" ? [] : from.split("/");
  const b = to === "" ? [] : to.split("/");
  let common = 0;
  while (common < a.length && common < b.length && a[common] === b[common]) common++;
  const parts = [...a.slice(common).map(() => ".."), ...b.slice(common)];
  return parts.length === 0 ? "." : parts.join("/");
}

/**
 * A link written in a note of the folder `from`, as the same target is
 * written from the folder `to`: what a note shown inside another one (an
 * embed, a preview) hands to the page's link handling, which reads links
 * from the open document's folder. Web and mail links and other schemes stay
 * as they are; a fragment alone names a place in the note shown, `fromDoc`.
 * Unlike `joinPath`, climbing above the root is kept, so that a link out of
 * the folder still says so.
 */
export function rebaseLink(href: string, fromDoc: string, to: string): string {
  if (href === "" || /^[a-z][a-z0-9+.-]*:/i.test(href)) return href;
  if (href.startsWith("#")) return relativePath(to, fromDoc) + href;
  const hash = href.indexOf("#");
  const path = hash < 0 ? href : href.slice(0, hash);
  const fragment = hash < 0 ? "" : href.slice(hash);
  if (path === "") return href;
  const kept = dirName(fromDoc) === "" ? [] : dirName(fromDoc).split("/");
  let above = 0;
  for (const seg of path.split("/")) {
    if (seg === "" || seg === ".") continue;
    if (seg !== "..") kept.push(seg);
    else if (kept.length) kept.pop();
    else above++;
  }
  if (above === 0) return relativePath(to, kept.join("/")) + fragment;
  const depth = to === "" ? 0 : to.split("/").length;
  return [...Array<string>(depth + above).fill(".."), ...kept].join("/") + fragment;
}

/** A file name of a picture type the reader shows (the host serves the same list). */
export const PICTURE_NAME = /\.(png|jpe?g|gif|svg|webp|avif|bmp|ico)$/i;

/** Link and picture paths arrive percent-encoded; a text that is not validly encoded stays as written. */
export function decodePath(path: string): string {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}
