// A huge document windowed against the same document whole on the page: far
// units stand as their text, and what walks the page must find the same
// things there. (The test environment reports no intersections, so every
// unit past the first screen stays a stand-in.)
import { describe, expect, it } from "vitest";
import { act } from "react";
import { MarkdownView } from "../../renderer";
import { mount } from "../../renderer/testing";
import { makeDoc } from "../../../bench/renderer/make-doc.mjs";
import { HeadingCache } from "./outlineHeadings";
import { TextIndex } from "../search/findText";

// Repeated sections: equal headings take numbered ids across units.
const TEXT = `${makeDoc(20260107, 60 * 1024).repeat(2)}\n## The last section\n\nOnly here: zephyrquill.\n`;
// Text the stand-ins leave out, until their unit is near; and code, which
// the page's highlighting cuts into more nodes than the stand-in's one (a
// match never spans two nodes, so a few differ there).
const DRAWN = ".katex, .pm-diagram, .pm-chart, pre, .pm-code, .pm-data";

async function page(windowed: boolean) {
  let finish!: () => void;
  const complete = new Promise<void>((r) => (finish = r));
  const m = await mount(
    <article className="pm-doc">
      <MarkdownView source={TEXT} onComplete={finish} skipUnseen={windowed} windowedFrom={windowed ? 0 : Infinity} />
    </article>,
  );
  await act(() => complete);
  return m;
}

describe("a windowed page against the whole page", () => {
  it("lists the same outline, finds the same matches in the same order and lands fragments on the same blocks", async () => {
    const whole = await page(false);
    const windowed = await page(true);
    try {
      const standIns = windowed.container.querySelectorAll(".pm-stand-in").length;
      expect(standIns).toBeGreaterThan(5);
      expect(whole.container.querySelector(".pm-stand-in")).toBeNull();

      const outline = (root: HTMLElement) => new HeadingCache(root).collect().map((h) => `${h.level} ${h.el.id} ${h.text}`);
      const full = outline(whole.container);
      expect(full.length).toBeGreaterThan(20);
      expect(outline(windowed.container)).toEqual(full);
      // GitHub's suffixes, counted across units in both.
      expect(full.some((h) => / \S+-1 /.test(h))).toBe(true);

      for (const word of ["sensor", "the", "zephyrquill", "ing ", "er", "1"]) {
        const seen = (root: HTMLElement) =>
          TextIndex.of(root)
            .find(word)
            .filter((m) => !m.node.parentElement?.closest(DRAWN))
            .map((m) => `${m.node.data.slice(Math.max(0, m.start - 12), m.end + 12)}`);
        const expected = seen(whole.container);
        expect(expected.length, word).toBeGreaterThan(0);
        expect(seen(windowed.container), word).toEqual(expected);
      }

      // A fragment lands on the same heading, before the block of the same source line.
      for (const id of ["the-last-section", full[full.length - 2].split(" ")[1]]) {
        const line = (root: HTMLElement) => root.querySelector(`[id="${id}"]`)?.nextElementSibling?.getAttribute("data-source-line");
        expect(line(whole.container), id).toBeTruthy();
        expect(line(windowed.container), id).toBe(line(whole.container));
      }
    } finally {
      whole.unmount();
      windowed.unmount();
    }
  }, 60_000);

  it("leaves a windowed text for a small one without building the far units as themselves on the way", async () => {
    const windowed = await page(true);
    try {
      const standIns = windowed.container.querySelectorAll(".pm-stand-in").length;
      expect(standIns).toBeGreaterThan(5);
      let most = 0;
      const watch = new MutationObserver(() => {
        most = Math.max(most, windowed.container.querySelectorAll(".pm-unit:not(.pm-stand-in)").length);
      });
      watch.observe(windowed.container, { childList: true, subtree: true, attributes: true, attributeFilter: ["class"] });
      let finish!: () => void;
      const complete = new Promise<void>((r) => (finish = r));
      await windowed.rerender(
        <article className="pm-doc">
          <MarkdownView source={"# Small\n\nJust this.\n"} onComplete={finish} skipUnseen windowedFrom={TEXT.length} />
        </article>,
      );
      await act(() => complete);
      watch.disconnect();
      expect(windowed.container.querySelector("h1")?.textContent).toBe("Small");
      expect(windowed.container.querySelector(".pm-stand-in")).toBeNull();
      // At most the first screen's units and the new text's one.
      expect(most).toBeLessThanOrEqual(4);
    } finally {
      windowed.unmount();
    }
  }, 60_000);
});
