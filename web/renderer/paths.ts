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

/** A file name of a picture type the reader shows (the host serves the same list). */
export const PICTURE_NAME = /\.(png|jpe?g|gif|svg|webp|avif|bmp|ico)$/i;
