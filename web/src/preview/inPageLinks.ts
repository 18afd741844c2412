// Links to a place in the note ("#…"). The web view would find only the
// exact id, once: an id from raw HTML carries the sanitiser's prefix; in a
// huge note the place may not have arrived yet, and once it has it stands
// as its text until it is near, after which its unit and those around it
// take their own heights and the place moves. So the page lands such a link
// itself, when its place is there, and holds it while the page settles.
import { ANCHOR_GAP, ANCHOR_KEEP_MS, contentTop, findAnchor } from "../doc/anchors";
import { ScrollKeeper, USER_INPUT } from "../doc/keeper";

export class InPageLinks {
  private readonly keeper = new ScrollKeeper();
  /** The place of the last link followed, until it has arrived or the reader scrolls. */
  private pending: string | null = null;
  private readonly forget = () => {
    this.pending = null;
  };

  /** `pane` scrolls; `column` is what grows as the note arrives and settles. */
  constructor(
    private readonly pane: HTMLElement,
    private readonly column: () => Element | null,
  ) {
    for (const type of USER_INPUT) pane.addEventListener(type, this.forget, { passive: true });
  }

  /** A click in the pane: lands it when it is a link to a place in the note. */
  follow(e: MouseEvent): void {
    const link = e.target instanceof Element ? e.target.closest("a") : null;
    const href = link?.getAttribute("href");
    if (e.defaultPrevented || !href?.startsWith("#") || href.length === 1) return;
    e.preventDefault();
    this.pending = href.slice(1);
    this.arrived();
  }

  /** More of the note is on the page: the place followed may be among it. */
  arrived(): void {
    const id = this.pending;
    if (id === null) return;
    // Found again each time: the unit that comes in replaces its stand-in's element.
    let at = findAnchor(this.pane, id);
    if (!at) return;
    this.pending = null;
    const place = () => {
      if (!at?.isConnected) at = findAnchor(this.pane, id) ?? at;
      if (at?.isConnected) this.pane.scrollTop = Math.max(0, contentTop(this.pane, at) - ANCHOR_GAP);
    };
    place();
    this.keeper.start(this.pane, this.column(), place, ANCHOR_KEEP_MS);
  }

  dispose(): void {
    this.keeper.cancel();
    for (const type of USER_INPUT) this.pane.removeEventListener(type, this.forget);
  }
}
