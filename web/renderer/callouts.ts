// Folded callouts on the page: opened where something inside them has to be
// seen (a match of the find bar) and for every printout, which shows them open.
import { CALLOUT_CLASS } from "./plugins/remark-callouts";

/**
 * Opens every folded callout around `node`, so that what it holds can be
 * seen and measured (a match of the find bar, a place to scroll to).
 */
export function unfoldCalloutsAround(node: Node): void {
  for (let el = node.parentElement; el; el = el.parentElement) {
    if (el.localName === "details" && el.classList.contains(CALLOUT_CLASS) && !(el as HTMLDetailsElement).open) {
      (el as HTMLDetailsElement).open = true;
    }
  }
}

/** Opens every folded callout below `root` (a printout shows them all), answering how to fold them back. */
export function unfoldAllCallouts(root: ParentNode): () => void {
  const folded = [...root.querySelectorAll<HTMLDetailsElement>(`details.${CALLOUT_CLASS}:not([open])`)];
  for (const d of folded) d.open = true;
  return () => {
    for (const d of folded) if (d.isConnected) d.open = false;
  };
}

let installed = false;

/**
 * Opens every folded callout of the page while it is printed, and folds
 * them back afterwards: a folded block prints nothing of what it holds.
 */
export function unfoldCalloutsForPrint(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  let refold: (() => void) | null = null;
  window.addEventListener("beforeprint", () => {
    refold?.();
    refold = unfoldAllCallouts(document);
  });
  window.addEventListener("afterprint", () => {
    refold?.();
    refold = null;
  });
}
