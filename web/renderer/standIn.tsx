// A huge document cannot stand in the page whole: the engine pays for every
// element of it, far content too, and a 30 MB note never finished showing
// while the web process grew past 5 GB. So a unit far from the view is a box
// of the height it had (or is guessed to have) holding only its headings,
// kept out of layout, and its text beside the page (see standInText.ts).
// Whatever walks the page keeps working on it: the outline lists every
// heading, a fragment link finds its id, the find bar counts the text
// (`farTextOf`) and steps to it, a history place finds its unit; what
// measures an element inside it measures the box instead (`placeOf`). The
// unit itself comes back when the reader nears it.
//
// Formulas, diagrams and charts have no text of their own until they are
// drawn (the markup's text is what the engine lays out, the diagram's is
// the picture's), so a stand-in leaves them out: the find bar says that
// matches inside them are counted only once they are near.
import { useCallback, type ReactNode } from "react";
import { standInMarkup, type StandInText } from "./standInText";

/** Marks a unit that stands as its text. */
export const STAND_IN_CLASS = "pm-stand-in";
/** Marks a stand-in that left out formulas, diagrams or charts. */
export const STAND_IN_UNDRAWN_ATTR = "data-undrawn";
const TEXT_CLASS = "pm-stand-in__text";

const farTexts = new WeakMap<Element, string>();

/** The headings, out of layout: nothing of them is laid out, painted or styled. */
export function StandIn({ text, ids }: { text: StandInText; ids: readonly string[] }): ReactNode {
  const keep = useCallback((el: HTMLDivElement | null) => void (el && farTexts.set(el, text.text)), [text]);
  return <div className={TEXT_CLASS} style={{ display: "none" }} ref={keep} dangerouslySetInnerHTML={{ __html: standInMarkup(text, ids) }} />;
}

/**
 * The text of the far unit that `el` stands for, when `el` holds a
 * stand-in's headings: its text nodes ended by PIECE_END, its blocks by
 * BLOCK_END. The headings' own text is part of it, and is not to be read
 * again from them; the element's first child, a blank, stands for it.
 */
export function farTextOf(el: Element): string | undefined {
  return farTexts.get(el);
}

/** Whether some unit below `root` stands as its text without the formulas, diagrams or charts it holds. */
export function hasUndrawnStandIns(root: ParentNode): boolean {
  return root.querySelector(`.${STAND_IN_CLASS}[${STAND_IN_UNDRAWN_ATTR}]`) !== null;
}

/**
 * What stands where `el` is on the page: `el` itself, or the box of the far
 * unit whose text holds it (that text is not laid out).
 */
export function placeOf(el: Element): Element {
  return el.closest(`.${STAND_IN_CLASS}`) ?? el;
}
