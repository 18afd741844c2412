// The search and backlinks panels in the real engine, on a copy of samples/
// with two extra notes: the folder search panel and its requests, a hit
// opening its document with the find bar on that occurrence, the find bar on
// text, in a diagram and across a bold split, and the backlinks panel.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { after, before, describe, test } from "node:test";
import { SAMPLES, launchReader } from "./harness.mjs";

const filler = (n) => Array.from({ length: n }, (_, i) => `Paragraph ${i + 1} of filler, long enough to wrap once or twice in the reading column so that the page scrolls.`).join("\n\n");

function makeFolder() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), "pm-search-")));
  cpSync(SAMPLES, root, { recursive: true });
  // "qwxy" six times in the source, three times on the page: link targets are not shown.
  writeFileSync(
    join(root, "seeds.md"),
    ["# Seeds", "", "First qwxy, second qwxy.", "", "[link](qwxy.md) [x](qwxy.md) [y](qwxy.md)", "", filler(40), "", "Third qwxy.", "", filler(20), ""].join("\n"),
  );
  writeFileSync(join(root, "finder.md"), "# Finder\n\nThe word zqzq sits here. A split z**q** there.\n");
  // A pie chart's slice labels are moved by transforms of their own.
  writeFileSync(join(root, "pie.md"), '# Pie\n\n```mermaid\npie title Readings\n  "Kept" : 75\n  "Lost" : 25\n```\n');
  // More matches than are marked at once.
  writeFileSync(join(root, "many.md"), ["# Many", "", ...Array.from({ length: 600 }, (_, i) => `Line ${i + 1} holds one zork.\n`)].join("\n"));
  return root;
}

// Page-side helpers.
const meta = () => document.querySelector(".pm-fsearch__meta")?.textContent ?? null;
const counter = () => document.querySelector(".pm-search__count")?.textContent ?? null;
const docName = () => document.querySelector(".pm-statusbar__name")?.getAttribute("title");
// Opens a document by its tree row, unfolding the folders on its way.
const openDoc = (rel) => {
  const parts = rel.split("/");
  const name = parts.pop();
  for (const dir of parts) {
    const row = [...document.querySelectorAll(".pm-tree__dir")].find((b) => b.querySelector(".pm-tree__name").textContent === dir);
    if (row.closest("[aria-expanded]")?.getAttribute("aria-expanded") !== "true") row.click();
  }
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
      row?.click();
      resolve(Boolean(row));
    }),
  );
};
// Every host call from now on, with the time it was sent, seen where the
// bridge object (frozen) hands it to the engine's message channel.
const recordCalls = () => {
  const channel = window.webkit.messageHandlers.pm;
  const post = channel.postMessage.bind(channel);
  window.__calls = [];
  channel.postMessage = (body) => {
    const message = JSON.parse(body);
    if (message.cmd) window.__calls.push({ cmd: message.cmd, args: message.args, at: performance.now() });
    return post(body);
  };
  return window.webkit.messageHandlers.pm === channel;
};
// The current match's rectangle in a diagram: whether it stands around its
// label on screen (whatever moved or turned the label), and what it copied.
const svgMark = () => {
  const rect = document.querySelector(".pm-search-svg-bg.pm-search-svg-bg--current");
  const text = document.querySelector(".pm-diagram text.pm-search-svg-current");
  if (!rect || !text) return null;
  const r = rect.getBoundingClientRect();
  const t = text.getBoundingClientRect();
  const near = (a, b) => b - a >= -0.5 && b - a <= 6;
  return {
    before: rect.nextElementSibling === text,
    transform: text.getAttribute("transform"),
    same: rect.getAttribute("transform") === text.getAttribute("transform"),
    around: near(r.left, t.left) && near(t.right, r.right) && near(r.top, t.top) && near(t.bottom, r.bottom),
    widthGap: Number(rect.getAttribute("width")) - text.getBBox().width,
  };
};
const marks = () => ({
  bar: Boolean(document.querySelector(".pm-search")),
  rects: document.querySelectorAll(".pm-search-svg-bg").length,
  current: document.querySelectorAll(".pm-search-svg-current").length,
  plain: CSS.highlights.has("pm-search"),
  now: CSS.highlights.has("pm-search-current"),
});

// When the "pm-search" highlight holds every occurrence of `word` on screen
// in the reading pane, and there is one: how many are on screen and marked.
const allOnScreenMarked = (word) => {
  const pane = document.querySelector(".pm-reader");
  const view = pane.getBoundingClientRect();
  const marked = [...(CSS.highlights.get("pm-search") ?? [])].map((r) => `${r.startContainer.data}@${r.startOffset}`);
  let shown = 0;
  let unmarked = 0;
  const walker = document.createTreeWalker(pane, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    // Text in a part of the page the engine skips is not on screen, wherever measuring it would put it.
    if (!n.parentElement.checkVisibility({ contentVisibilityAuto: true })) continue;
    for (let at = n.data.indexOf(word); at >= 0; at = n.data.indexOf(word, at + 1)) {
      const r = document.createRange();
      r.setStart(n, at);
      r.setEnd(n, at + word.length);
      const box = r.getBoundingClientRect();
      if (box.bottom < view.top || box.top > view.bottom) continue;
      shown++;
      if (!marked.includes(`${n.data}@${at}`)) unmarked++;
    }
  }
  return shown > 0 && unmarked === 0 && { shown, marked: marked.length };
};

async function typeInto(reader, selector, text) {
  const found = await reader.cmd("POST", "/element", { using: "css selector", value: selector });
  await reader.cmd("POST", `/element/${Object.values(found)[0]}/value`, { text });
}

async function keys(reader, ...chord) {
  const down = chord.map((value) => ({ type: "keyDown", value }));
  const up = [...chord].reverse().map((value) => ({ type: "keyUp", value }));
  await reader.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [...down, ...up] }] });
}
const CTRL = "\uE009";
const ESCAPE = "\uE00C";
const ENTER = "\uE007";
const ALT = "\uE00A";

describe("search and backlinks panels on a copy of samples/", () => {
  let reader;
  let root;
  before(async () => {
    root = makeFolder();
    reader = await launchReader({ folder: join(root, "index.md") });
    await reader.waitFor(() => document.querySelector("[data-testid=doc]") && document.querySelector(".pm-fsearch__input"), {
      what: "the document and the search field",
    });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("one character sends nothing; a second sends one request 250 ms after the last key", async () => {
    assert.equal(await reader.execute(recordCalls), true);
    await reader.execute(() => {
      window.__lastKey = 0;
      document.querySelector(".pm-fsearch__input").addEventListener("input", () => (window.__lastKey = performance.now()));
    });
    await typeInto(reader, ".pm-fsearch__input", "s");
    await reader.waitFor(() => document.querySelector(".pm-fsearch__meta")?.textContent === "Type at least 2 characters", {
      what: "the short-query line",
    });
    await typeInto(reader, ".pm-fsearch__input", "e");
    await reader.waitFor(() => /^\d+ hits? in \d+ files?$/.test(document.querySelector(".pm-fsearch__meta")?.textContent ?? ""), {
      what: "the results",
    });
    const { calls, lastKey } = await reader.execute(() => ({ calls: window.__calls.filter((c) => c.cmd === "fs_search"), lastKey: window.__lastKey }));
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0].args, { query: "se", includeData: false });
    assert.ok(calls[0].at - lastKey >= 249, `sent ${calls[0].at - lastKey} ms after the last key`);
  });

  test("lists hits file by file with the match in bold, and re-runs when data files are switched on", async () => {
    await reader.execute(() => document.querySelector('[aria-label="Clear folder search"]').click());
    await reader.waitFor(() => document.querySelector(".pm-fsearch__input").value === "", { what: "an empty field" });
    await typeInto(reader, ".pm-fsearch__input", "sensor");
    await reader.waitFor(() => /hits in/.test(document.querySelector(".pm-fsearch__meta")?.textContent ?? ""), { what: "results" });
    const list = await reader.execute(() =>
      [...document.querySelectorAll(".pm-fsearch__file")].map((f) => ({
        title: f.querySelector(".pm-fsearch__filehdr").title,
        count: f.querySelector(".pm-fsearch__filecount").textContent,
        hits: f.querySelectorAll(".pm-fsearch__hit").length,
        bold: [...f.querySelectorAll(".pm-fsearch__preview b")].map((b) => b.textContent.toLowerCase()),
      })),
    );
    assert.ok(list.length > 1);
    // Only the hits about the view are on the page; each header counts all of its file's.
    const answer = await reader.invoke("fs_search", { query: "sensor", includeData: false });
    const counts = Object.fromEntries(answer.value.map((r) => [`Open ${r.rel}`, r.hits.length]));
    assert.equal(list[0].hits, counts[list[0].title], "the first file's hits are all on the page");
    for (const f of list) {
      assert.match(f.title, /^Open .+\.md$/);
      assert.equal(Number(f.count), counts[f.title]);
      assert.ok(f.hits <= counts[f.title]);
      assert.ok(f.bold.every((b) => b === "sensor"), JSON.stringify(f));
    }
    assert.ok(!list.some((f) => f.title.endsWith(".yaml")));
    const sticky = await reader.execute(() => getComputedStyle(document.querySelector(".pm-fsearch__filehdr")).position);
    assert.equal(sticky, "sticky");
    await reader.screenshot("folder-search-results");

    await reader.execute(() => document.querySelectorAll(".pm-nav__recurse input")[1].click());
    await reader.waitFor(() => [...document.querySelectorAll(".pm-fsearch__filehdr")].some((h) => h.title === "Open data/sensors.yaml"), {
      what: "data files in the results",
    });
    // Off again: its own re-run is answered before the next test asks the
    // host directly, which would otherwise race it (the host keeps only the
    // newest search).
    await reader.execute(() => document.querySelectorAll(".pm-nav__recurse input")[1].click());
    await reader.waitFor(
      () =>
        document.querySelector(".pm-fsearch__filehdr") &&
        ![...document.querySelectorAll(".pm-fsearch__filehdr")].some((h) => h.title === "Open data/sensors.yaml"),
      { what: "the results without data files" },
    );
  });

  test("the fixture's folder search answers as the broker does", async () => {
    const { searchDocuments, walkOrder } = await loadFixtureSearch();
    const docs = walkOrder(markdownFiles(root)).map((rel) => [rel, readFileSync(join(root, rel), "utf8")]);
    for (const query of ["sensor", "the", "qwxy", "E", "  ", "°C", "ß"]) {
      const real = await reader.invoke("fs_search", { query, includeData: false });
      assert.ok(real.ok, real.error);
      assert.deepEqual(searchDocuments(docs, query), real.value, `query ${JSON.stringify(query)}`);
    }
  });

  test("a hit in another document opens it with the find bar on that occurrence, or on the last match", async () => {
    const openHit = async (ordinal) => {
      await reader.execute(() => document.querySelector('[aria-label="Clear folder search"]').click());
      await reader.waitFor(() => document.querySelector(".pm-fsearch__input").value === "", { what: "an empty field" });
      await typeInto(reader, ".pm-fsearch__input", "QWXY");
      await reader.waitFor(() => document.querySelector(".pm-fsearch__meta")?.textContent === "6 hits in 1 file", { what: "six hits" });
      await reader.execute((n) => document.querySelectorAll(".pm-fsearch__hit")[n].click(), ordinal);
    };
    await openHit(1);
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "seeds.md", { what: "seeds.md" });
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "2/3", { what: "the second match" });
    assert.equal(await reader.execute(() => document.querySelector(".pm-search__input").value), "QWXY");

    // Back on index.md, the sixth occurrence (a line the page shows third) lands on the last match, centred.
    await reader.settle(openDoc, "index.md");
    await reader.waitFor(() => !document.querySelector(".pm-search") && document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "index.md", {
      what: "index.md, find bar closed",
    });
    await openHit(5);
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "3/3", { what: "the last match" });
    const offCentre = await reader.waitFor(
      () => {
        const pane = document.querySelector(".pm-reader").getBoundingClientRect();
        const text = [...document.querySelectorAll(".pm-doc p")].find((p) => p.textContent === "Third qwxy.");
        const r = document.createRange();
        r.setStart(text.firstChild, 6);
        r.setEnd(text.firstChild, 10);
        const box = r.getBoundingClientRect();
        const d = Math.abs(box.top + box.height / 2 - (pane.top + pane.height / 2));
        return d < 4 ? { d } : false;
      },
      { what: "the match in the middle of the pane" },
    );
    assert.ok(offCentre.d < 4);
    await reader.screenshot("find-bar-seeded");
    // Every match outside SVG is marked; the current one also on its own.
    assert.deepEqual(await reader.execute(() => [CSS.highlights.get("pm-search").size, CSS.highlights.get("pm-search-current").size]), [3, 1]);
  });

  test("Ctrl+F and the toolbar open the bar; a doubled pair counts twice, a bold split not at all; Escape clears every mark", async () => {
    await reader.settle(openDoc, "finder.md");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "finder.md", { what: "finder.md" });
    await reader.execute(() => document.querySelector(".pm-reader").focus?.());
    await keys(reader, CTRL, "f");
    await reader.waitFor(() => document.activeElement === document.querySelector(".pm-search__input"), { what: "the focused find field" });
    await typeInto(reader, ".pm-search__input", "ZQ");
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "1/2", { what: "1/2" });
    await keys(reader, ENTER);
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "2/2", { what: "2/2" });
    await keys(reader, ENTER);
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "1/2", { what: "wrapped to 1/2" });
    await keys(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-search"), { what: "the bar closed" });
    assert.deepEqual(await reader.execute(marks), { bar: false, rects: 0, current: 0, plain: false, now: false });

    await reader.execute(() => document.querySelector('[aria-label="Find in document (Ctrl+F)"]').click());
    await reader.waitFor(() => document.activeElement === document.querySelector(".pm-search__input"), { what: "the bar from the toolbar" });
    assert.equal(await reader.execute(counter), "");
  });

  test("a match in a diagram label gets a rectangle behind it and the accent text colour; closing removes them", async () => {
    await reader.settle(openDoc, "software/data-flow.md");
    await reader.waitFor(() => document.querySelector(".pm-diagram svg text"), { what: "the diagram", timeout: 30000 });
    await reader.execute(() => document.querySelector('[aria-label="Find in document (Ctrl+F)"]').click());
    await typeInto(reader, ".pm-search__input", "esp32");
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "1/1", { what: "one match" });
    const drawn = await reader.execute(() => {
      const rect = document.querySelector(".pm-search-svg-bg.pm-search-svg-bg--current");
      const text = document.querySelector(".pm-diagram text.pm-search-svg-current");
      const probe = document.createElement("span");
      probe.style.color = "var(--accent-fg)";
      document.body.appendChild(probe);
      const accentFg = getComputedStyle(probe).color;
      probe.remove();
      return {
        rect: Boolean(rect),
        before: rect?.nextElementSibling === text,
        transform: rect?.getAttribute("transform") === text?.getAttribute("transform"),
        widthGap: rect && text ? Number(rect.getAttribute("width")) - text.getBBox().width : null,
        events: rect?.getAttribute("pointer-events"),
        fill: text ? getComputedStyle(text.querySelector("tspan") ?? text).fill : null,
        accentFg,
      };
    });
    assert.equal(drawn.rect, true);
    assert.equal(drawn.before, true);
    assert.equal(drawn.transform, true);
    assert.ok(Math.abs(drawn.widthGap - 4) < 0.01, `width gap ${drawn.widthGap}`);
    assert.equal((await reader.execute(svgMark))?.around, true, "the rectangle stands around the label on screen");
    assert.equal(drawn.events, "none");
    assert.equal(drawn.fill, drawn.accentFg);
    await reader.execute(() => document.querySelector(".pm-diagram").scrollIntoView({ block: "center" }));
    await reader.screenshot("find-bar-diagram");
    await reader.execute(() => document.querySelector('[aria-label="Close search"]').click());
    assert.deepEqual(await reader.execute(marks), { bar: false, rects: 0, current: 0, plain: false, now: false });

    // A label with a transform of its own: the rectangle takes it, and stands around the label.
    await reader.settle(openDoc, "pie.md");
    await reader.waitFor(() => document.querySelector(".pm-diagram svg text"), { what: "the pie chart", timeout: 30000 });
    await reader.execute(() => document.querySelector('[aria-label="Find in document (Ctrl+F)"]').click());
    await typeInto(reader, ".pm-search__input", "75%");
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "1/1", { what: "one match in the pie" });
    const slice = await reader.execute(svgMark);
    assert.ok(slice?.transform, `the label has a transform of its own: ${JSON.stringify(slice)}`);
    assert.deepEqual({ ...slice, transform: undefined, widthGap: Math.round(slice.widthGap) }, { before: true, transform: undefined, same: true, around: true, widthGap: 4 });
    await reader.execute(() => document.querySelector('[aria-label="Close search"]').click());
  });

  test("with many matches, those on screen are marked, and the marks follow the scrolling", async () => {
    await reader.settle(openDoc, "many.md");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "many.md", { what: "many.md" });
    await reader.execute(() => document.querySelector('[aria-label="Find in document (Ctrl+F)"]').click());
    await typeInto(reader, ".pm-search__input", "zork");
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "1/600", { what: "1/600" });
    const top = await reader.waitFor(allOnScreenMarked, { what: "the marks on screen" }, "zork");
    assert.ok(top.marked < 600, `${top.marked} marked`);

    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 1e9));
    await reader.waitFor(() => document.querySelector(".pm-reader").scrollTop > 0, { what: "the end of the page" });
    await reader.waitFor(allOnScreenMarked, { what: "the marks at the end" }, "zork");
    await keys(reader, "\uE008", ENTER);
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "600/600", { what: "stepping back to the last" });
    assert.equal(await reader.execute(() => CSS.highlights.get("pm-search-current").size), 1);
    await reader.screenshot("find-bar-many");
    await keys(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-search"), { what: "the bar closed" });
    assert.deepEqual(await reader.execute(marks), { bar: false, rects: 0, current: 0, plain: false, now: false });
  });

  test("search options: a regular expression found by the host opens its hit with the find bar seeded; both themes", async () => {
    const pressed = (scope, label) => document.querySelector(`${scope} [aria-label="${label}"]`)?.getAttribute("aria-pressed");
    await reader.execute(() => document.querySelector('[aria-label="Clear folder search"]').click());
    await reader.waitFor(() => document.activeElement === document.querySelector(".pm-fsearch__input"), { what: "the focused field" });
    await keys(reader, ALT, "r");
    await reader.waitFor(() => document.querySelector('.pm-fsearch [aria-label="Regular expression"]').getAttribute("aria-pressed") === "true", {
      what: "the regex toggle pressed",
    });
    await typeInto(reader, ".pm-fsearch__input", "qw(");
    await reader.waitFor(() => /^Invalid regular expression: /.test(document.querySelector(".pm-fsearch__meta")?.textContent ?? ""), {
      what: "the pattern's error",
    });
    assert.equal(await reader.execute(meta), "Invalid regular expression: missing ): qw(");
    await reader.execute(() => document.querySelector('[aria-label="Clear folder search"]').click());
    await reader.execute(recordCalls);
    // Upper case in the pattern: it still ignores case while match case is off.
    await typeInto(reader, ".pm-fsearch__input", "Q[w-x]{2}Y");
    await reader.waitFor(() => document.querySelector(".pm-fsearch__meta")?.textContent === "6 hits in 1 file", { what: "six hits" });
    const sent = await reader.execute(() => window.__calls.filter((c) => c.cmd === "fs_search").at(-1).args);
    assert.deepEqual(sent, { query: "Q[w-x]{2}Y", includeData: false, matchCase: false, wholeWord: false, regex: true });
    assert.deepEqual(await reader.execute(() => [...document.querySelectorAll(".pm-fsearch__preview b")].map((b) => b.textContent)).then((b) => [...new Set(b)]), ["qwxy"]);
    await reader.screenshot("search-options-light");

    await reader.execute(() => document.querySelectorAll(".pm-fsearch__hit")[1].click());
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "seeds.md", { what: "seeds.md" });
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "2/3", { what: "the second match" });
    assert.equal(await reader.execute(() => document.querySelector(".pm-search__input").value), "Q[w-x]{2}Y");
    assert.equal(await reader.execute(pressed, ".pm-search", "Regular expression"), "true");
    await reader.screenshot("search-options-findbar-light");
    const asked = await reader.execute(() => window.__calls.filter((c) => c.cmd === "find_pattern").at(-1)?.args);
    assert.equal(asked.pattern, "Q[w-x]{2}Y");
    assert.ok(asked.texts.length > 10);
    // Match case in the find bar, by its key: no "QWXY" as written.
    await reader.execute(() => document.querySelector(".pm-search__input").focus());
    await keys(reader, ALT, "c");
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "0/0", { what: "no case-sensitive match" });
    // Back to the seed's switches: back on the seed's occurrence.
    await keys(reader, ALT, "c");
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "2/3", { what: "the seeded match again" });

    await reader.execute(() => document.querySelector('[aria-label="Toggle light/dark theme"]').click());
    await reader.waitFor(() => document.documentElement.dataset.theme === "dark", { what: "the dark theme" });
    await reader.screenshot("search-options-dark");
    await reader.execute(() => document.querySelector('[aria-label="Toggle light/dark theme"]').click());
    await reader.waitFor(() => document.documentElement.dataset.theme !== "dark", { what: "the light theme" });

    // The fixture answers the switches as the broker does.
    const { searchDocuments, walkOrder } = await loadFixtureSearch();
    const docs = walkOrder(markdownFiles(root)).map((rel) => [rel, readFileSync(join(root, rel), "utf8")]);
    const cases = [
      ["Sensor", { matchCase: true, wholeWord: false, regex: false }],
      ["sensor", { matchCase: false, wholeWord: true, regex: false }],
      ["sens\\w+", { matchCase: false, wholeWord: false, regex: true }],
      ["^The [a-z]+", { matchCase: true, wholeWord: true, regex: true }],
    ];
    for (const [query, options] of cases) {
      const real = await reader.invoke("fs_search", { query, includeData: false, ...options });
      assert.ok(real.ok, real.error);
      assert.deepEqual(searchDocuments(docs, query, options), real.value, `query ${JSON.stringify(query)} ${JSON.stringify(options)}`);
    }

    await keys(reader, ESCAPE);
    await reader.execute(() => document.querySelector(".pm-fsearch__input").focus());
    await keys(reader, ALT, "r");
    await reader.waitFor(() => document.querySelector('.pm-fsearch [aria-label="Regular expression"]').getAttribute("aria-pressed") === "false", {
      what: "the regex toggle released",
    });
    await reader.execute(() => document.querySelector('[aria-label="Clear folder search"]').click());
  });

  test("the backlinks panel lists the documents that link here, opens one, and is absent without backlinks", async () => {
    await reader.settle(openDoc, "hardware.md");
    await reader.waitFor(() => document.querySelector(".pm-backlinks__item"), { what: "backlinks" });
    const expected = await reader.invoke("fs_backlinks", { rel: "hardware.md" });
    const shown = await reader.execute(() => ({
      title: document.querySelector(".pm-backlinks__title").textContent,
      items: [...document.querySelectorAll(".pm-backlinks__item")].map((b) => b.title),
    }));
    assert.equal(shown.title, `▾ Backlinks (${expected.value.length})`);
    assert.deepEqual(shown.items, expected.value.map((b) => b.rel));
    await reader.screenshot("backlinks");

    await reader.execute(() => document.querySelector(".pm-backlinks__item").click());
    await reader.waitFor((rel) => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === rel, { what: "the linking document" }, expected.value[0].rel);

    await reader.settle(openDoc, "finder.md");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "finder.md" && document.querySelector(".pm-outline__item"), {
      what: "finder.md",
    });
    const none = await reader.invoke("fs_backlinks", { rel: "finder.md" });
    assert.deepEqual(none.value, []);
    assert.equal(await reader.execute(() => document.querySelector(".pm-backlinks")), null);
  });
});

function markdownFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      if (name.startsWith(".")) continue;
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.(md|markdown)$/i.test(name)) out.push(relative(root, path));
    }
  };
  walk(root);
  return out;
}

// The development fixture's search, compiled from its source.
async function loadFixtureSearch() {
  const esbuild = await import(new URL("../../web/node_modules/esbuild/lib/main.js", import.meta.url).href);
  const out = esbuild.buildSync({
    entryPoints: [new URL("../../web/src/files/fixtureSearch.ts", import.meta.url).pathname],
    bundle: true,
    format: "esm",
    write: false,
  });
  return import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString("base64")}`);
}
