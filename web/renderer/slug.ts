function slugWith(text: string, drop: RegExp): string {
  return text.toLowerCase().replace(drop, "").trim().replace(/\s+/g, "-");
}

/**
 * Heading ids and wiki-link fragments share this, so a wiki link lands on its
 * heading. A heading with no ASCII letter or digit (Japanese, Arabic,
 * Russian…) keeps its own letters, as GitHub's ids do, instead of an empty id
 * that every such heading would share.
 */
export function slugify(text: string): string {
  return slugWith(text, /[^a-z0-9_\s-]/g) || slugWith(text, /[^\p{L}\p{M}\p{N}\p{Pc}\s-]/gu);
}
