// A huge document windowed against the same document whole on the page: far
// units stand as their headings, with their text beside the page, and what
// walks the page or searches it must find the same things there. (The test
// environment lays nothing out, so every unit past the first screen stays a
// stand-in.)
import { describe, expect, it } from "vitest";
import { act } from "react";
import { BLOCK_END, CODE_START, MarkdownView, PIECE_END, farTextOf } from "../../renderer";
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

// Text alone (no code, formulas or pictures, which the engine draws as
// something else than their text), for the copied text.
const PLAIN = Array.from(
  { length: 300 },
  (_, i) =>
    `## Part ${i % 40}\n\nParagraph ${i} with *emphasis*, a [link](#part-${i % 7}) and a note.[^n${i % 5}]\n\n- item one of ${i}\n- item **two**\n\n| a | b |\n|---|---|\n| ${i} | cell |\n`,
).join("\n") + Array.from({ length: 5 }, (_, k) => `\n[^n${k}]: Footnote ${k}.\n`).join("");

async function page(windowed: boolean, text = TEXT) {
  let finish!: () => void;
  const complete = new Promise<void>((r) => (finish = r));
  const m = await mount(
    <article className="pm-doc">
      <MarkdownView source={text} onComplete={finish} skipUnseen={windowed} windowedFrom={windowed ? 0 : Infinity} />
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
      // Far units hold no text of theirs on the page but their headings.
      expect(windowed.container.querySelector(".pm-stand-in p, .pm-stand-in pre, .pm-stand-in li")).toBeNull();

      const outline = (root: HTMLElement) => new HeadingCache(root).collect().map((h) => `${h.level} ${h.el.id} ${h.text}`);
      const full = outline(whole.container);
      expect(full.length).toBeGreaterThan(20);
      expect(outline(windowed.container)).toEqual(full);
      // GitHub's suffixes, counted across units in both.
      expect(full.some((h) => / \S+-1 /.test(h))).toBe(true);

      // A far unit's match, in its text node's text and whether that is code.
      const farMatch = (text: string, start: number, end: number) => {
        const from = Math.max(text.lastIndexOf(PIECE_END, start), text.lastIndexOf(BLOCK_END, start)) + 1;
        const to = text.slice(end).search(/[\u0000\u0001]/) + end;
        const block = text.lastIndexOf(BLOCK_END, start) + 1;
        return { data: text.slice(from, to), start: start - from, end: end - from, code: text[block] === CODE_START };
      };
      for (const word of ["sensor", "the", "zephyrquill", "ing ", "er", "1"]) {
        const seen = (root: HTMLElement) =>
          TextIndex.of(root)
            .find(word)
            .map((m) => {
              const far = farTextOf(m.node.parentElement!);
              return far === undefined ? { data: m.node.data, start: m.start, end: m.end, code: Boolean(m.node.parentElement?.closest(DRAWN)) } : farMatch(far, m.start, m.end);
            })
            .filter((m) => !m.code)
            .map((m) => `${m.data.slice(Math.max(0, m.start - 12), m.end + 12).replace(CODE_START, "")}`);
        const expected = seen(whole.container);
        expect(expected.length, word).toBeGreaterThan(0);
        expect(seen(windowed.container), word).toEqual(expected);
      }

      // A fragment finds its heading in the same unit: a far one in the
      // unit's stand-in, whose box is where the unit comes in.
      for (const id of ["the-last-section", full[full.length - 2].split(" ")[1]]) {
        const unitOf = (root: HTMLElement) => {
          const unit = root.querySelector(`[id="${id}"]`)?.closest(".pm-unit");
          return unit ? [...root.querySelectorAll(".pm-unit")].indexOf(unit) : -1;
        };
        expect(unitOf(whole.container), id).toBeGreaterThan(5);
        expect(unitOf(windowed.container), id).toBe(unitOf(whole.container));
        expect(windowed.container.querySelector(`[id="${id}"]`)?.closest(".pm-stand-in"), id).not.toBeNull();
      }
    } finally {
      whole.unmount();
      windowed.unmount();
    }
  }, 60_000);

  it("copies the whole text on Ctrl+A, far units too", async () => {
    const whole = await page(false, PLAIN);
    const windowed = await page(true, PLAIN);
    try {
      expect(windowed.container.querySelectorAll(".pm-stand-in").length).toBeGreaterThan(5);
      const copied = (root: HTMLElement) => {
        const article = root.querySelector("article")!;
        document.getSelection()!.selectAllChildren(article);
        const data: Record<string, string> = {};
        const event = Object.assign(new Event("copy", { bubbles: true, cancelable: true }), {
          clipboardData: { setData: (type: string, value: string) => (data[type] = value) },
        });
        article.dispatchEvent(event);
        return { data, engine: !event.defaultPrevented };
      };
      // The engine's own copy breaks lines between blocks where the test environment's text has none.
      const letters = (t: string) => t.replace(/\s+/g, "");
      // The whole page is copied by the engine; the windowed one here, the same words in the same order.
      expect(copied(whole.container).engine).toBe(true);
      const { data, engine } = copied(windowed.container);
      expect(engine).toBe(false);
      expect(letters(data["text/plain"])).toBe(letters(whole.container.querySelector("article")!.textContent!));
      // Far units' blocks as paragraphs, the units on the page as they are.
      expect(data["text/html"]).toContain("<p>Paragraph 299 with emphasis, a link and a note.5</p>");
      expect(data["text/html"]).toContain(whole.container.querySelector("article .pm-unit")!.innerHTML);
    } finally {
      whole.unmount();
      windowed.unmount();
    }
  }, 60_000);

  it("reloads an edit at the end anew in its unit alone, though the text repeats itself", async () => {
    const windowed = await page(true);
    try {
      const boxes = () => [...windowed.container.querySelectorAll<HTMLElement>("article > .pm-unit")];
      const before = boxes();
      // The units given anything new by a reload of `text`.
      const reload = async (text: string) => {
        const touched = new Set<Element>();
        const watch = new MutationObserver((records) => {
          for (const r of records) {
            const el = r.target instanceof Element ? r.target : r.target.parentElement;
            const unit = el?.closest(".pm-unit");
            if (unit) touched.add(unit);
          }
        });
        watch.observe(windowed.container, { childList: true, subtree: true, attributes: true, characterData: true });
        let finish!: () => void;
        const complete = new Promise<void>((r) => (finish = r));
        await windowed.rerender(
          <article className="pm-doc">
            <MarkdownView source={text} revision={{}} onComplete={finish} skipUnseen windowedFrom={0} />
          </article>,
        );
        await act(() => complete);
        watch.disconnect();
        return [...touched];
      };
      const textOf = (unit: Element) => farTextOf(unit.querySelector(".pm-stand-in__text") ?? unit) ?? unit.textContent ?? "";
      const edited = TEXT.replace("Only here: zephyrquill.", "Only here: zephyrquill, and since the edit quillmark.");
      // The same boxes, and only the edited one given anything new: a far
      // unit given new text would be given a new height too.
      expect((await reload(edited)).map(textOf)).toEqual([expect.stringContaining("quillmark")]);
      expect(boxes()).toEqual(before);
      // Reloaded once more unchanged, the edited unit keeps the box it took over.
      expect(await reload(edited)).toEqual([]);
      expect(boxes()).toEqual(before);
    } finally {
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
