// The headings of the reading pane, as the outline lists them.
import { UNIT_CLASS, VISUALLY_HIDDEN } from "../../renderer";
import { docColumn } from "./column";

export interface Heading {
  el: Element;
  text: string;
  level: number;
}

const HEADINGS = "h1, h2, h3, h4, h5, h6";
const OUTSIDE_OUTLINE = ".pm-doc__error, .pm-callout, .pm-note-preview";

// The text a reader sees: KaTeX writes each formula a second time as MathML
// for screen readers, with its TeX source, which would repeat it here.
function shownText(heading: Element): string {
  // Copying every heading of a long document is what gathering would cost.
  if (!heading.querySelector(".katex-mathml")) return (heading.textContent ?? "").trim();
  const copy = heading.cloneNode(true) as Element;
  for (const mathml of copy.querySelectorAll(".katex-mathml")) mathml.remove();
  return (copy.textContent ?? "").trim();
}

function collect(root: Element): Heading[] {
  return [...root.querySelectorAll(HEADINGS)]
    // The error box's own heading is not part of any document, and a
    // heading for screen readers only is no place to jump to.
    // Nor are the headings inside a callout, which may be folded away, or
    // those of a note shown inside this one.
    .filter((el) => !el.closest(OUTSIDE_OUTLINE) && !el.classList.contains(VISUALLY_HIDDEN))
    .map((el) => ({ el, text: shownText(el), level: Number(el.tagName[1]) }));
}

/**
 * The pane's headings, read unit by unit: a unit's are read again only
 * when something inside it changed. Walking the whole of a 2 MB page for
 * its headings costs some 25 ms, on every change once it is in (a reload,
 * a picture that arrives) and every few hundred milliseconds while it
 * arrives. The pane holds the document's column alone.
 */
export class HeadingCache {
  private readonly byUnit = new WeakMap<Element, Heading[]>();

  constructor(private readonly pane: HTMLElement) {}

  /** Forgets the headings of every unit the changes reached into. */
  changed(records: MutationRecord[]): void {
    for (const { target } of records) {
      const unit = (target instanceof Element ? target : target.parentElement)?.closest(`.${UNIT_CLASS}`);
      if (unit) this.byUnit.delete(unit);
    }
  }

  collect(): Heading[] {
    const column = docColumn(this.pane);
    if (!column) return collect(this.pane);
    const all: Heading[] = [];
    for (const child of column.children) {
      if (!child.classList.contains(UNIT_CLASS)) {
        all.push(...collect(child));
        continue;
      }
      let own = this.byUnit.get(child);
      if (!own) this.byUnit.set(child, (own = collect(child)));
      all.push(...own);
    }
    return all;
  }
}
