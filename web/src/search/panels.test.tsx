// The three panels in the whole window over the development fixture: what a
// click, a key or a typed query does.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FixtureHost } from "../files/fixture";
import { holdAnswers } from "../testing/holdAnswers";
import { mountApp, settle } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

const FILES = {
  "index.md": "# Home\n\nThe sensor reads. See [[b]] and [b again](b.md).\n",
  "b.md": "# B\n\nOne sensor here.\n\nA sensor, another sensor and a **sen**sor.\n",
  "c.md": "# C\n\nLinks to [[b]].\n",
  "data/conf.yaml": "sensor: on\n",
};

async function type(input: HTMLInputElement | null, value: string) {
  if (!input) throw new Error("no field");
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function key(target: Element | null, init: KeyboardEventInit) {
  await act(async () => void target!.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));
  await settle();
}
// Waits inside act: the panel's 250 ms timer and the fixture's answers update state.
async function until(check: () => void) {
  const deadline = Date.now() + 3000;
  for (;;) {
    await act(async () => void (await new Promise((r) => setTimeout(r, 25))));
    try {
      return check();
    } catch (e) {
      if (Date.now() > deadline) throw e;
    }
  }
}
const searches = (fixture: FixtureHost) => fixture.calls.filter((c) => c.cmd === "fs_search").map((c) => c.args);

// Whole-window tests on a loaded machine take longer than the default.
vi.setConfig({ testTimeout: 30_000 });

describe("folder search panel", () => {
  it("lists the hits, re-runs for data files, and opens a hit with the find bar on that occurrence", async () => {
    const fixture = new FixtureHost({ files: FILES, initialDoc: "index.md" });
    const app = (mounted = await mountApp(fixture));
    const field = app.$<HTMLInputElement>(".pm-fsearch__input");
    await type(field, "s");
    expect(app.$(".pm-fsearch__meta")?.textContent).toBe("Type at least 2 characters");
    await type(field, "sensor");
    expect(app.$(".pm-fsearch__meta")?.textContent).toBe("Searching…");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("4 hits in 2 files"));
    expect(searches(fixture)).toEqual([{ query: "sensor", includeData: false }]);
    expect(app.$$(".pm-fsearch__filehdr").map((h) => [h.title, h.textContent])).toEqual([
      ["Open b.md", "b.md3"],
      ["Open index.md", "index.md1"],
    ]);
    expect(app.$(".pm-fsearch__hit b")?.textContent).toBe("sensor");

    await app.click(app.$$(".pm-nav__recurse input")[1]);
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("5 hits in 3 files"));
    expect(searches(fixture).at(-1)).toEqual({ query: "sensor", includeData: true });

    // Subfolders come first, so b.md's third hit, its occurrence 2, is the fourth in the list.
    expect(app.$(".pm-fsearch__filename")?.textContent).toBe("conf.yaml");
    for (let i = 0; i < 3; i++) await key(field, { key: "ArrowDown" });
    expect(app.$(".pm-fsearch__hit.is-sel")?.textContent).toBe("5A sensor, another sensor and a **sen**sor.");
    await key(field, { key: "Enter" });
    await until(() => expect(app.$(".pm-doc h1")?.textContent).toBe("B"));
    await until(() => expect(app.$(".pm-search__count")?.textContent).toBe("3/3"));
    expect(app.$<HTMLInputElement>(".pm-search__input")?.value).toBe("sensor");

    // Escape empties the query, then leaves the field.
    await key(field, { key: "Escape" });
    expect(field?.value).toBe("");
    expect(app.$(".pm-fsearch__results")).toBeNull();
  });

  it("puts only the hits in view on the page; scrolling and the selection bring the others", async () => {
    const lines = Array.from({ length: 160 }, (_, i) => `sensor ${i}`).join("\n");
    const files = { ...FILES, "long.md": lines, "longer.md": lines };
    const app = (mounted = await mountApp(new FixtureHost({ files, initialDoc: "index.md" })));
    const field = app.$<HTMLInputElement>(".pm-fsearch__input");
    await type(field, "sensor");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("324 hits in 4 files"));
    const hits = () => app.$$(".pm-fsearch__hit").map((h) => h.textContent);
    const headers = () => app.$$(".pm-fsearch__filehdr").map((h) => h.title);
    expect(hits().length).toBeLessThan(100);
    expect(hits()[0]).toBe("3One sensor here.");

    // Far down the list: longer.md's block alone, its header first, the hits about the view.
    const list = app.$(".pm-fsearch__results")!;
    await act(async () => {
      list.scrollTop = 4000;
      list.dispatchEvent(new Event("scroll"));
    });
    expect(headers()).toEqual(["Open longer.md"]);
    expect(hits()[0]).toBe("3sensor 2");
    expect(hits().length).toBeLessThan(100);

    // The selection scrolls back to its hit.
    await key(field, { key: "ArrowDown" });
    expect(list.scrollTop).toBeLessThan(4000);
    expect(app.$(".pm-fsearch__hit.is-sel")?.textContent).toBe("5A sensor, another sensor and a **sen**sor.");
  });

  it("sends the switches, toggled by click or Alt+key, names an invalid pattern, and seeds the find bar with them", async () => {
    const fixture = new FixtureHost({ files: FILES, initialDoc: "index.md" });
    const app = (mounted = await mountApp(fixture));
    const field = app.$<HTMLInputElement>(".pm-fsearch__input");
    const toggle = (label: string) => app.$(`.pm-fsearch [aria-label="${label}"]`);
    expect(toggle("Regular expression")?.getAttribute("title")).toBe("Regular expression (Alt+R)");
    await app.click(toggle("Regular expression"));
    expect(toggle("Regular expression")?.getAttribute("aria-pressed")).toBe("true");
    await type(field, "(sen");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toMatch(/^Invalid regular expression: /));
    await type(field, "an?other sen\\w+");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("1 hit in 1 file"));
    expect(searches(fixture).at(-1)).toEqual({ query: "an?other sen\\w+", includeData: false, matchCase: false, wholeWord: false, regex: true });
    await key(field, { key: "c", code: "KeyC", altKey: true });
    expect(toggle("Match case")?.getAttribute("aria-pressed")).toBe("true");
    await until(() => expect(searches(fixture).at(-1)).toMatchObject({ matchCase: true, regex: true }));
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("1 hit in 1 file"));
    await key(field, { key: "Enter" });
    await until(() => expect(app.$(".pm-doc h1")?.textContent).toBe("B"));
    // The find bar takes the query and the switches over; its regular
    // expression runs on the host's engine.
    await until(() => expect(app.$(".pm-search__count")?.textContent).toBe("1/1"));
    expect(app.$(`.pm-search [aria-label="Regular expression"]`)?.getAttribute("aria-pressed")).toBe("true");
    expect(fixture.calls.some((c) => c.cmd === "find_pattern")).toBe(true);
    // Alt+R in the find bar turns the pattern back into text: nothing has that text.
    await key(app.$(".pm-search__input"), { key: "r", code: "KeyR", altKey: true });
    await until(() => expect(app.$(".pm-search__count")?.textContent).toBe("0/0"));
    // An invalid pattern in the find bar says so beside the counter.
    await key(app.$(".pm-search__input"), { key: "r", code: "KeyR", altKey: true });
    await type(app.$<HTMLInputElement>(".pm-search__input"), "sensor(");
    await until(() => expect(app.$(".pm-search__error")?.textContent).toMatch(/^Invalid regular expression: /));
    await type(app.$<HTMLInputElement>(".pm-search__input"), "sensor");
    await until(() => expect(app.$(".pm-search__count")?.textContent).toBe("1/3"));
    expect(app.$(".pm-search__error")).toBeNull();
  });

  it("shows the host's refusal instead of waiting forever", async () => {
    const fixture = new FixtureHost({ files: FILES, initialDoc: "index.md" });
    fixture.failures.fs_search = "io: Permission denied";
    const app = (mounted = await mountApp(fixture));
    await type(app.$<HTMLInputElement>(".pm-fsearch__input"), "sensor");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("Search failed: io: Permission denied"));
  });
});

describe("folder search panel in time and at its ends", () => {
  it("drops an answer still on its way when the query is cut below two characters", async () => {
    const fixture = new FixtureHost({ files: FILES, initialDoc: "index.md" });
    const answers = holdAnswers(fixture, "fs_search");
    const app = (mounted = await mountApp(fixture));
    const field = app.$<HTMLInputElement>(".pm-fsearch__input");
    await type(field, "sensor");
    await until(() => expect(answers.held).toBe(1));
    await type(field, "s");
    answers.release();
    await settle();
    expect(app.$(".pm-fsearch__meta")?.textContent).toBe("Type at least 2 characters");
    expect(app.$(".pm-fsearch__results")).toBeNull();
  });

  it("counts the two-character minimum in code points, and bolds the match after astral characters", async () => {
    const fixture = new FixtureHost({ files: { ...FILES, "e.md": "🙂🙂 sensor and 😀" }, initialDoc: "index.md" });
    const app = (mounted = await mountApp(fixture));
    const field = app.$<HTMLInputElement>(".pm-fsearch__input");
    // One astral character is two UTF-16 units but one character.
    await type(field, "😀");
    expect(app.$(".pm-fsearch__meta")?.textContent).toBe("Type at least 2 characters");
    await type(field, " 😀");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("1 hit in 1 file"));
    expect(searches(fixture)).toEqual([{ query: " 😀", includeData: false }]);

    await type(field, "sensor");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("5 hits in 3 files"));
    const row = app.$$(".pm-fsearch__hit").find((h) => h.textContent?.includes("🙂"));
    expect(row?.querySelector("b")?.textContent).toBe("sensor");
    expect(row?.querySelector(".pm-fsearch__preview")?.textContent).toBe("🙂🙂 sensor and 😀");
  });

  it("keeps Up on the first hit and Down on the last one in the list", async () => {
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: "index.md" })));
    const field = app.$<HTMLInputElement>(".pm-fsearch__input");
    await type(field, "sensor");
    await until(() => expect(app.$(".pm-fsearch__meta")?.textContent).toBe("4 hits in 2 files"));
    const selected = () => app.$(".pm-fsearch__hit.is-sel")?.textContent;
    await key(field, { key: "ArrowUp" });
    expect(selected()).toBe("3One sensor here.");
    for (let i = 0; i < 6; i++) await key(field, { key: "ArrowDown" });
    expect(selected()).toBe("3The sensor reads. See [[b]] and [b again](b.md).");
    await key(field, { key: "Enter" });
    await until(() => expect(app.$(".pm-doc h1")?.textContent).toBe("Home"));
  });
});

describe("find bar", () => {
  it("opens from the toolbar and Ctrl+F, steps with wrap-around, and closes with Escape and on a history step", async () => {
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: "b.md" })));
    await app.click(app.$('[aria-label="Find in document (Ctrl+F)"]'));
    const field = app.$<HTMLInputElement>(".pm-search__input")!;
    expect(document.activeElement).toBe(field);
    await type(field, "SENSOR");
    await until(() => expect(app.$(".pm-search__count")?.textContent).toBe("1/3"));
    await key(field, { key: "Enter", shiftKey: true });
    expect(app.$(".pm-search__count")?.textContent).toBe("3/3");
    await app.click(app.$('[aria-label="Next match"]'));
    expect(app.$(".pm-search__count")?.textContent).toBe("1/3");
    await key(field, { key: "Escape" });
    expect(app.$(".pm-search")).toBeNull();

    await key(document.body, { key: "f", ctrlKey: true });
    await until(() => expect(app.$(".pm-search__count")?.textContent).toBe(""));
    await app.click(app.byText(".pm-tree__file", "c.md"));
    expect(app.$(".pm-search")).toBeNull();
  });
});

describe("backlinks panel", () => {
  it("lists the linking documents, opens one, keeps its folded state, and is absent without backlinks", async () => {
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: "b.md" })));
    await until(() => expect(app.$(".pm-backlinks__title")?.textContent).toBe("▾ Backlinks (2)"));
    expect(app.$$(".pm-backlinks__item").map((b) => [b.title, b.textContent])).toEqual([
      ["c.md", "c.md"],
      ["index.md", "index.md2"],
    ]);
    await app.click(app.$(".pm-backlinks__title"));
    expect(app.$(".pm-backlinks__title")?.getAttribute("aria-expanded")).toBe("false");
    expect(app.$(".pm-backlinks__list")).toBeNull();
    await app.click(app.$(".pm-backlinks__title"));
    await app.click(app.$(".pm-backlinks__item"));
    await until(() => expect(app.$(".pm-doc h1")?.textContent).toBe("C"));
    await settle();
    expect(app.$(".pm-backlinks")).toBeNull();
  });

  it("keeps the folded state for the next document that has backlinks", async () => {
    const files = { ...FILES, "d.md": "Back to [[index]]." };
    const app = (mounted = await mountApp(new FixtureHost({ files, initialDoc: "b.md" })));
    await until(() => expect(app.$(".pm-backlinks__title")?.textContent).toBe("▾ Backlinks (2)"));
    await app.click(app.$(".pm-backlinks__title"));
    await app.click(app.byText(".pm-tree__file", "index.md"));
    await until(() => expect(app.$(".pm-backlinks__title")?.textContent).toBe("▸ Backlinks (1)"));
    expect(app.$(".pm-backlinks__list")).toBeNull();
  });

  it("drops the answer for a document left before it arrived", async () => {
    const files = { ...FILES, "d.md": "Back to [[index]]." };
    const fixture = new FixtureHost({ files, initialDoc: "b.md" });
    const answers = holdAnswers(fixture, "fs_backlinks", (args) => args.rel === "b.md");
    const app = (mounted = await mountApp(fixture));
    await until(() => expect(answers.held).toBe(1));
    await app.click(app.byText(".pm-tree__file", "index.md"));
    await until(() => expect(app.$(".pm-backlinks__title")?.textContent).toBe("▾ Backlinks (1)"));
    answers.release();
    await settle();
    expect(app.$(".pm-backlinks__title")?.textContent).toBe("▾ Backlinks (1)");
    expect(app.$$(".pm-backlinks__item").map((b) => b.title)).toEqual(["d.md"]);
  });
});
