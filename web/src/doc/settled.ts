// A rendered document is complete once none of its pieces is still being
// drawn: every block that is drawn or loaded late is busy until it is on the
// page (or has failed), as its kind's box says (renderer/blocks), and a page
// marks the whole column busy while its text is on the way.
import { BUSY } from "../../renderer";

export function isSettled(root: Element): boolean {
  return !root.matches(BUSY) && root.querySelector(BUSY) === null;
}

/** Resolves once nothing inside `root` (itself included) is busy. */
export function whenSettled(root: Element): Promise<void> {
  if (isSettled(root)) return Promise.resolve();
  return new Promise((resolve) => {
    const watch = new MutationObserver(() => {
      if (!isSettled(root)) return;
      watch.disconnect();
      resolve();
    });
    watch.observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-busy"] });
  });
}
