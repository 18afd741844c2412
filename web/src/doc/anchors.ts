// Finding a place a fragment names and where it stands in its pane: shared
// by the reader's link router and the preview's in-page links.
import { decodePath, placeOf } from "../../renderer";

/** Where an anchor or outline heading lands below the pane's top edge. */
export const ANCHOR_GAP = 12;
/** How long a landed anchor is held while late content around it takes its size. */
export const ANCHOR_KEEP_MS = 800;

/** An element's top within the pane's scrolled content (a far unit's text is where its box is). */
export function contentTop(pane: HTMLElement, el: Element): number {
  return placeOf(el).getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
}

const USER_CONTENT = "user-content-";

// Heading ids are exact; a fragment that arrives percent-encoded is tried
// decoded too, so an escaped link to a named element still lands, and then
// with the prefix that the sanitiser gives every id written in raw HTML.
export function findAnchor(pane: HTMLElement, id: string): Element | null {
  const plain = [id, decodePath(id)];
  for (const candidate of new Set([...plain, ...plain.map((p) => USER_CONTENT + p)])) {
    const el = pane.ownerDocument.getElementById(candidate);
    if (el && pane.contains(el)) return el;
  }
  return null;
}
