// Large documents in the real engine: the first screen before the rest, a
// window that keeps answering while 2 MB arrive, anchors and history offsets
// into pieces that come late, and a newer document cancelling an older one.
// The documents are generated into a temporary folder, never committed.
import assert from "node:assert/strict";
import { mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeDoc } from "../../bench/renderer/make-doc.mjs";
import { launchReader } from "./harness.mjs";
import { startBusyTimer, stopBusyTimer } from "./probe.mjs";

const paragraphs = (n, from = 1) =>
  Array.from({ length: n }, (_, i) => `Paragraph ${from + i}, a short one about the balcony station.`).join("\n\n");

function makeFolder() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), "pm-large-")));
  writeFileSync(join(root, "big.md"), `${makeDoc(20260106, 2 * 1024 * 1024)}## The last section\n\nThe end.\n`);
  writeFileSync(join(root, "small.md"), "# Small note\n\nJust this.\n");
  writeFileSync(join(root, "index.md"), "# Index\n\n[to the last section](big.md#the-last-section)\n");
  // The history steps: a link in the middle of a.md into b.md's depths, and back.
  writeFileSync(
    join(root, "a.md"),
    `# A\n\n${paragraphs(30)}\n\n[to the section](b.md#deep-section) · [to b](b.md)\n\n${paragraphs(10, 31)}\n`,
  );
  writeFileSync(join(root, "b.md"), `# B\n\n${paragraphs(60)}\n\n## Deep section\n\n${paragraphs(20, 61)}\n`);
  return root;
}

// Page-side helpers.
const clickRow = (name) => {
  const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
  row.click();
  return Boolean(row);
};
const gap = (id) => {
  const el = document.getElementById(id);
  return el ? el.getBoundingClientRect().top - document.querySelector(".pm-reader").getBoundingClientRect().top : null;
};
const docName = () => document.querySelector(".pm-statusbar__name")?.getAttribute("title");

describe("large documents", () => {
  let reader;
  let root;

  // A click as the engine delivers one, not a script's click().
  const click = async (selector) => {
    const found = await reader.cmd("POST", "/element", { using: "css selector", value: selector });
    await reader.cmd("POST", `/element/${Object.values(found)[0]}/click`, {});
  };
  const open = async (name, heading) => {
    await reader.execute(clickRow, name);
    await reader.waitFor((h) => document.querySelector("[data-testid=doc] h1")?.textContent === h, { what: `${name}` }, heading);
  };

  before(async () => {
    root = makeFolder();
    reader = await launchReader({ folder: root });
    // Scripts here wait in the page for 2 MB to arrive.
    await reader.cmd("POST", "/timeouts", { script: 600_000 });
    await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree" });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("2 MB: the first heading shows while the last footnote is not yet in, and the window keeps answering", async () => {
    await open("small.md", "Small note");
    await reader.execute(startBusyTimer);
    const watched = await reader.settle(async () => {
      const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === "big.md");
      row.click();
      const pane = document.querySelector(".pm-reader");
      let firstScreen = null;
      const deadline = performance.now() + 600_000;
      while (performance.now() < deadline) {
        await new Promise((r) => setTimeout(r, 5));
        const heading = document.querySelector(".pm-doc h2");
        if (!firstScreen && heading && heading.getBoundingClientRect().top < pane.getBoundingClientRect().bottom) {
          firstScreen = { footnotesIn: Boolean(document.querySelector(".pm-doc .footnotes")) };
        }
        if (document.getElementById("the-last-section") && document.querySelector(".pm-doc .footnotes")) break;
      }
      return { firstScreen, complete: Boolean(document.getElementById("the-last-section")) };
    });
    const worst = (await reader.execute(stopBusyTimer)).longest;
    assert.ok(watched.ok, watched.error);
    const { firstScreen, complete } = watched.value;
    assert.ok(complete, "the whole document arrived");
    assert.deepEqual(firstScreen, { footnotesIn: false }, "the first screen came before the end of the document");
    assert.ok(worst < 1000, `the page's thread was busy for ${worst.toFixed(0)} ms at a stretch`);
    // The outline sees the whole document.
    await reader.waitFor(() => [...document.querySelectorAll(".pm-outline__item")].at(-1)?.textContent === "The last section", {
      what: "the outline's last heading",
    });
    // Leaving what is off screen to the engine to skip changes nothing the
    // reader sees: where two units meet, the gap between their blocks is the
    // gap the whole page laid out in plain boxes has.
    const gaps = await reader.execute(async () => {
      const pane = document.querySelector(".pm-reader");
      const units = [...document.querySelectorAll(".pm-doc > .pm-unit")];
      const skipping = units.filter((u) => u.style.contentVisibility === "auto").length;
      const joins = units.map((_, i) => i).filter((i) => i > 0 && i % 40 === 0);
      const gapAt = (i) => units[i].firstElementChild.getBoundingClientRect().top - units[i - 1].lastElementChild.getBoundingClientRect().bottom;
      const seen = [];
      for (const i of joins) {
        // A jump lands among guessed heights: the units met there take their
        // true ones, and the join is brought into view again until it stays.
        for (let tries = 0; tries < 5; tries++) {
          const off = units[i].getBoundingClientRect().top - pane.getBoundingClientRect().top - 200;
          if (tries > 0 && Math.abs(off) < 1) break;
          pane.scrollTop += off;
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
        }
        seen.push(gapAt(i));
      }
      const styles = units.map((u) => u.getAttribute("style"));
      for (const u of units) u.removeAttribute("style");
      const plain = joins.map(gapAt);
      units.forEach((u, i) => styles[i] !== null && u.setAttribute("style", styles[i]));
      return { skipping, units: units.length, seen, plain };
    });
    assert.ok(gaps.skipping > gaps.units / 2, `${gaps.skipping} of ${gaps.units} units are skipped while off screen`);
    const off = gaps.seen.map((gap, i) => Math.round(gap - gaps.plain[i]));
    assert.deepEqual(off.filter((d) => Math.abs(d) > 1), [], `gaps where units meet, against plain boxes: ${JSON.stringify(off)}`);
    await reader.screenshot("large-document");
  });

  test("a link to the last section of 2 MB lands it 12 px below the top", async () => {
    await open("index.md", "Index");
    await click(".pm-doc a");
    await reader.waitFor(() => document.getElementById("the-last-section") !== null, { what: "the last section", timeout: 600_000 });
    await reader.waitFor(() => document.querySelector(".pm-doc .footnotes"), { what: "the whole document", timeout: 600_000 });
    const placed = await reader.steady(gap, { what: "the last section's place" }, "the-last-section");
    assert.ok(Math.abs(placed - 12) <= 1, `the heading is ${placed} px below the top`);
  });

  test("Back returns to the offset the reader left, every time, with and without a fragment", async () => {
    for (const [link, target] of [
      ["to the section", "deep-section"],
      ["to b", null],
    ]) {
      for (let round = 0; round < 3; round++) {
        await open("a.md", "A");
        await reader.waitFor(() => !document.querySelector(".pm-doc[aria-busy]"), { what: "the whole of a.md" });
        // The link in the middle of the pane, then a real click on it.
        await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 1000));
        const left = await reader.execute(() => document.querySelector(".pm-reader").scrollTop);
        assert.ok(left > 900, `a.md scrolls to ${left}`);
        const selector = `.pm-doc a[href="b.md${target ? `#${target}` : ""}"]`;
        await click(selector);
        if (target) await reader.waitFor((id) => document.getElementById(id) && Math.abs(document.getElementById(id).getBoundingClientRect().top - document.querySelector(".pm-reader").getBoundingClientRect().top - 12) <= 1, { what: "b.md at its section" }, target);
        else await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "B", { what: "b.md" });
        await click('[aria-label="Back (Alt+Left / mouse back)"]');
        await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "A", { what: "a.md again" });
        const back = await reader.steady(() => document.querySelector(".pm-reader").scrollTop, { what: "a.md's place" });
        assert.equal(back, left, `${link}, round ${round + 1}: back at ${back}, left at ${left}`);
        assert.equal(await reader.execute(docName), "a.md");
      }
    }
  });

  // The reader leaves with a display formula across the pane's top edge: a
  // formula carries no source line, so the place is marked by the block
  // after it (a raw offset would land thousands of pixels off).
  test("Back into the middle of 2 MB returns to the block the reader left, though most heights there are guesses", async () => {
    await reader.execute(clickRow, "big.md");
    const whole = () => !document.querySelector(".pm-doc[aria-busy]") && document.querySelector(".pm-doc .footnotes");
    await reader.waitFor(whole, { what: "the whole of big.md", timeout: 600_000 });
    const left = await reader.execute(async () => {
      const pane = document.querySelector(".pm-reader");
      // Until the units around the new place have their heights: the pane's size and place hold still for ten frames.
      const settle = () =>
        new Promise((r) => {
          let last = "";
          let same = 0;
          let frames = 0;
          const tick = () => {
            const now = `${pane.scrollTop} ${pane.scrollHeight}`;
            same = now === last ? same + 1 : 0;
            last = now;
            if (same >= 10 || ++frames > 1200) r();
            else requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        });
      pane.scrollTop = pane.scrollHeight / 2;
      await settle();
      const top = pane.getBoundingClientRect().top;
      const formula = [...document.querySelectorAll(".pm-doc > .pm-unit > .katex-display")].find((f) => f.getBoundingClientRect().top > top);
      pane.scrollTop += formula.getBoundingClientRect().top - top + 10;
      await settle();
      const edge = [...document.querySelectorAll(".pm-doc > .pm-unit > *")].find((b) => b.getBoundingClientRect().bottom > top);
      const block = [...document.querySelectorAll(".pm-doc > .pm-unit > [data-source-line]")].find((b) => b.getBoundingClientRect().bottom > top);
      return { line: block.dataset.sourceLine, at: block.getBoundingClientRect().top - top, edge: edge.className };
    });
    assert.equal(left.edge, "katex-display", "a formula stands across the top edge");
    await reader.execute(clickRow, "small.md");
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Small note", { what: "small.md" });
    await click('[aria-label="Back (Alt+Left / mouse back)"]');
    await reader.waitFor(whole, { what: "big.md again", timeout: 600_000 });
    const back = await reader.steady(
      (line) => {
        const block = document.querySelector(`.pm-doc > .pm-unit > [data-source-line="${line}"]`);
        return block.getBoundingClientRect().top - document.querySelector(".pm-reader").getBoundingClientRect().top;
      },
      { what: "the block's place" },
      left.line,
    );
    assert.ok(Math.abs(back - left.at) <= 2, `the block of line ${left.line} is at ${back} px, left at ${left.at} px`);
  });

  test("scrolled through a frame at a time, no unit in view is marked far, and those far off are", async () => {
    const seen = await reader.execute(
      () =>
        new Promise((done) => {
          const pane = document.querySelector(".pm-reader");
          const units = [...document.querySelectorAll(".pm-doc > .pm-unit")];
          pane.scrollTop = pane.scrollHeight / 3;
          const marked = [];
          let frames = 0;
          const tick = () => {
            const view = pane.getBoundingClientRect();
            for (const u of units) {
              const box = u.getBoundingClientRect();
              if (box.bottom > view.top && box.top < view.bottom && u.classList.contains("is-far")) marked.push(frames);
            }
            if (++frames === 90) {
              done({ marked, far: units.filter((u) => u.classList.contains("is-far")).length, units: units.length });
              return;
            }
            pane.scrollTop += 150;
            requestAnimationFrame(tick);
          };
          // The first look comes once the jump's units have been reported.
          setTimeout(() => requestAnimationFrame(tick), 500);
        }),
    );
    assert.deepEqual(seen.marked, [], "frames in which a unit in view was marked far");
    assert.ok(seen.far > seen.units / 2, `${seen.far} of ${seen.units} units marked far`);
  });

  test("turning the source view on a screen or so down 2 MB keeps the window answering", async () => {
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 7200));
    await reader.steady(() => [document.querySelector(".pm-reader").scrollTop, document.querySelector(".pm-reader").scrollHeight], {
      frames: 20,
      what: "the pane after the scroll",
    });
    await reader.execute(startBusyTimer);
    const watched = await reader.settle(async () => {
      document.querySelector('[aria-label="Toggle markdown source"]').click();
      const deadline = performance.now() + 60_000;
      while (!document.querySelector(".pm-split.is-beside") && performance.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      await new Promise((r) => setTimeout(r, 1500));
      return { beside: Boolean(document.querySelector(".pm-split.is-beside")) };
    });
    const worst = (await reader.execute(stopBusyTimer)).longest;
    await reader.execute(() => document.querySelector('[aria-label="Toggle markdown source"]').click());
    await reader.waitFor(() => !document.querySelector(".pm-source"), { what: "the source view off again" });
    assert.ok(watched.ok, watched.error);
    assert.ok(watched.value.beside, "the source pane took its half");
    // It held the page for 3 s and more when each skipped part was measured on its own.
    assert.ok(worst < 1000, `the page's thread was busy for ${worst.toFixed(0)} ms at a stretch`);
  });

  test("a document opened while another still renders shows only the new one", async () => {
    await open("small.md", "Small note");
    await reader.execute(clickRow, "big.md");
    await reader.waitFor(() => document.querySelector(".pm-doc h2"), { what: "big.md under way" });
    await reader.execute(clickRow, "small.md");
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Small note", { what: "small.md" });
    // Held still for a second's worth of frames: the rest of big.md, had it
    // not been cancelled, would arrive piece after piece meanwhile.
    const shown = await reader.steady(() => ({
      blocks: document.querySelectorAll(".pm-doc h1, .pm-doc h2, .pm-doc p").length,
      text: document.querySelector(".pm-doc").textContent.trim(),
    }), { frames: 60, what: "small.md alone" });
    assert.deepEqual(shown, { blocks: 2, text: "Small note\nJust this." });
  });

  test("far down a long outline the reader's place is marked, and only there", async () => {
    await reader.execute(clickRow, "big.md");
    await reader.waitFor(() => !document.querySelector(".pm-doc[aria-busy]") && document.querySelector(".pm-doc .footnotes"), {
      what: "the whole of big.md",
      timeout: 600_000,
    });
    // The entries are drawn in runs; the mark moves from one run to another.
    for (const at of [300, 40]) {
      const text = await reader.execute((n) => {
        const pane = document.querySelector(".pm-reader");
        const heading = [...document.querySelectorAll(".pm-doc h2")][n];
        pane.scrollTop += heading.getBoundingClientRect().top - pane.getBoundingClientRect().top - 40;
        return heading.textContent.trim();
      }, at);
      await reader.waitFor(
        (t) => {
          const marked = document.querySelectorAll(".pm-outline__item.is-active");
          return marked.length === 1 && marked[0].textContent === t;
        },
        { what: `only "${text}" marked in the outline` },
        text,
      );
    }
  });
});
