// Hostile and pathological text in the real engine: a part the parser
// cannot get through in its budget shows as plain text with a note while
// the rest of the document renders, and a document opened while such a
// part is still being parsed shows at once, not after it.
import assert from "node:assert/strict";
import { mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { PATHOLOGICAL } from "../../bench/renderer/pathological.mjs";
import { launchReader } from "./harness.mjs";

const NOTE = "This part took too long to render and is shown as plain text.";
const hostile = (name) => PATHOLOGICAL.find(([n]) => n === name)[1];

function makeFolder() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), "pm-hostile-")));
  // One paragraph of 400 KB that the parser takes minutes over, between two
  // normal parts, the first a screen long.
  const first = Array.from({ length: 20 }, (_, i) => `Normal paragraph ${i + 1}, about the balcony station and its sensors.`).join("\n\n");
  writeFileSync(
    join(root, "hostile.md"),
    `# Hostile\n\n${first}\n\nBrackets: ${hostile("pattern [ (]( repeated")}\n\n## After the hostile part\n\nThe rest renders.\n`,
  );
  writeFileSync(join(root, "normal.md"), "# Normal\n\nJust this.\n");
  return root;
}

const clickRow = (name) => {
  const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
  row.click();
  return Boolean(row);
};
const heading = () => document.querySelector("[data-testid=doc] h1")?.textContent;

describe("hostile text", () => {
  let reader;
  let root;

  before(async () => {
    root = makeFolder();
    reader = await launchReader({ folder: root });
    await reader.cmd("POST", "/timeouts", { script: 120_000 });
    await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree" });
    await reader.execute(clickRow, "normal.md");
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Normal", { what: "normal.md" });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("a document opened while a hostile one is being parsed shows at once", async (t) => {
    await reader.execute(clickRow, "hostile.md");
    // Its first part is on the page: the render is in the hostile part now.
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Hostile", { what: "hostile.md under way" });
    const waited = await reader.settle(async () => {
      const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === "normal.md");
      const start = performance.now();
      row.click();
      while (document.querySelector("[data-testid=doc] h1")?.textContent !== "Normal" && performance.now() - start < 60_000) {
        await new Promise((r) => setTimeout(r, 10));
      }
      return performance.now() - start;
    });
    assert.ok(waited.ok, waited.error);
    t.diagnostic(`normal.md showed after ${waited.value.toFixed(0)} ms`);
    // Behind the hostile part it waited for minutes; a generous deadline, not a speed goal.
    assert.ok(waited.value < 5000, `normal.md showed ${waited.value.toFixed(0)} ms after it was opened`);
    assert.equal(await reader.execute(heading), "Normal");
    assert.equal(await reader.execute(() => document.querySelector(".pm-plain-piece")), null);
  });

  test("the hostile part shows as plain text with a note, and the rest of the document renders", async () => {
    await reader.execute(clickRow, "hostile.md");
    await reader.waitFor(() => document.getElementById("after-the-hostile-part"), { what: "the part after the hostile one", timeout: 60_000 });
    const shown = await reader.execute(() => {
      const box = document.querySelector(".pm-doc .pm-plain-piece");
      return {
        note: box?.querySelector(".pm-plain-piece__note")?.textContent,
        starts: box?.querySelector(".pm-plain-piece__text")?.textContent.slice(0, 10),
        preformatted: box ? getComputedStyle(box.querySelector(".pm-plain-piece__text")).whiteSpace : null,
        before: document.querySelector(".pm-doc p")?.textContent,
        after: [...document.querySelectorAll(".pm-doc p")].some((p) => p.textContent === "The rest renders."),
      };
    });
    assert.deepEqual(shown, { note: NOTE, starts: "Brackets: ", preformatted: "pre-wrap", before: "Normal paragraph 1, about the balcony station and its sensors.", after: true });
    await reader.execute(() => document.querySelector(".pm-plain-piece").scrollIntoView());
    await reader.screenshot("hostile-text-plain-part");
  });
});
