// Scroll sync between two laid-out panes, the layout given by hand: the
// reading pane's blocks by their source lines, the source pane's lines 30 px
// apart. What a scroll of either pane does to the other, and that the echo
// of a write does not move the first pane back.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SOURCE_LINE_ATTR } from "../../renderer/plugins/remark-source-lines";
import { LOCK_RELEASE_MS, SETTLE_WINDOW_MS, ScrollSync } from "./scrollSync";

/** A pane whose scrollTop stops at `max`, as a browser's does at the end of its content. */
function pane(max: number): HTMLElement {
  const el = document.createElement("div");
  let top = 0;
  Object.defineProperty(el, "scrollTop", {
    get: () => top,
    set: (v: number) => void (top = Math.min(max, Math.max(0, v))),
  });
  el.getBoundingClientRect = () => ({ top: 0, bottom: 500 }) as DOMRect;
  return el;
}

function layOut() {
  // Reading pane: lines 1, 11, 21, … each block 200 px below the one before.
  const reader = pane(5000);
  const column = reader.appendChild(document.createElement("div"));
  for (let i = 0; i < 10; i++) {
    const block = column.appendChild(document.createElement("p"));
    block.setAttribute(SOURCE_LINE_ATTR, String(1 + 10 * i));
    block.getBoundingClientRect = () => ({ top: 200 * i - reader.scrollTop }) as DOMRect;
  }
  // Source pane: lines 1 to 100, 30 px each; it scrolls no further than 400.
  const source = pane(400);
  const lines: HTMLElement[] = [];
  for (let line = 1; line <= 100; line++) {
    const el = source.appendChild(document.createElement("div"));
    el.setAttribute("data-line", String(line));
    Object.defineProperty(el, "offsetTop", { value: 30 * (line - 1) });
    el.getBoundingClientRect = () => ({ top: 30 * (line - 1) - source.scrollTop }) as DOMRect;
    lines.push(el);
  }
  const sync = new ScrollSync({ reader, source, column: () => column, lines: () => lines });
  return { reader, source, sync };
}

// The reader scrolls a pane; the browser then reports the scroll of the other
// pane that the sync wrote, as an event of its own.
function scrollBy(user: HTMLElement, other: HTMLElement, to: number) {
  user.scrollTop = to;
  user.dispatchEvent(new Event("scroll"));
  other.dispatchEvent(new Event("scroll"));
}

describe("scroll sync", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("moves the source with the reading pane and the reading pane with the source, never back by an echo", () => {
    const { reader, source, sync } = layOut();
    sync.start();
    vi.advanceTimersByTime(SETTLE_WINDOW_MS + LOCK_RELEASE_MS);
    expect(source.scrollTop).toBe(0);

    // 300 px down the reading pane is line 16; in the source that is 450 px,
    // past its end: it stops at 400 (line 14.3), and its echo leaves the
    // reading pane where the reader put it.
    scrollBy(reader, source, 300);
    expect(source.scrollTop).toBe(400);
    expect(reader.scrollTop).toBe(300);

    vi.advanceTimersByTime(LOCK_RELEASE_MS);
    // 240 px down the source is line 9, 160 px down the reading pane.
    scrollBy(source, reader, 240);
    expect(reader.scrollTop).toBe(160);
    expect(source.scrollTop).toBe(240);

    // 100 px down the reading pane is line 6.
    vi.advanceTimersByTime(LOCK_RELEASE_MS);
    scrollBy(reader, source, 100);
    expect(source.scrollTop).toBe(150);
    sync.stop();
  });
});
