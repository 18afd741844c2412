import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { mountApp, settle } from "../testing/mountApp";
import { until } from "../../renderer/testing";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

const FILES = {
  "a.md": "# A\n\n[b](b.md#setup) [[b#Setup]] [out](../../x.md) [data](d.json) [gone](gone.md) [web](https://x.org) fn[^1]\n\n[^1]: the *note*",
  "b.md": "# B\n\nintro\n\n## Setup\n\nsteps\n\n## Other\n\nno",
  "d.json": "{}",
};

const card = () => document.querySelector<HTMLElement>(".pm-hovercard");
/** The element's text, a space between the texts of its elements. */
function words(el: Element | null): string | null {
  if (!el) return null;
  const texts: string[] = [];
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n.textContent ?? "");
  return texts.join(" ").replace(/\s+/g, " ").trim();
}

async function hover(link: Element) {
  await act(async () => {
    link.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
  });
}

async function leave(link: Element) {
  await act(async () => {
    link.dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: document.body }));
  });
}

describe("hover cards", () => {
  it.each([
    ["a relative link with a heading", 0, "b.md Setup steps"],
    ["a wiki link with a heading", 1, "b.md Setup steps"],
    ["a link outside the folder", 2, "This link is outside the open folder ../../x.md resolves outside the folder this window is confined to, so it can't open here."],
    ["a link to a data file", 3, 'Can\'t open "d.json" in the reader (not a markdown file).'],
    ["a link to a missing document", 4, "gone.md Can't open this document not_found"],
    ["a footnote reference", 6, "the note"],
  ])("%s shows what following it would", async (_name, index, shown) => {
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: "a.md" })));
    await settle();
    const link = app.$$(".pm-doc a")[index];
    await hover(link);
    await until(() => words(card()) === shown, `the card for ${_name}: ${words(card())}`);
    expect(app.$(".pm-doc h1")?.textContent).toBe("A");
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(card()).toBeNull();
  });

  it("reads a link inside an embedded note from that note's folder", async () => {
    const files = { "a.md": "![[b]]", "sub/b.md": "[c](c.md)", "sub/c.md": "# C\n\nin sub" };
    const app = (mounted = await mountApp(new FixtureHost({ files, initialDoc: "a.md" })));
    await until(() => !!app.$('.pm-note-preview a[href="c.md"]'), "the embedded note's link");
    await hover(app.$('.pm-note-preview a[href="c.md"]')!);
    await until(() => words(card()) === "sub/c.md C in sub", `the card for sub/c.md: ${words(card())}`);
  });

  it("shows nothing for a web link, and nothing once the pointer left before the delay", async () => {
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: "a.md" })));
    await settle();
    const [b, , , , , web] = app.$$(".pm-doc a");
    await hover(web);
    await hover(b);
    await leave(b);
    await act(() => new Promise((r) => setTimeout(r, 600)));
    expect(card()).toBeNull();
  });

  it("opens on a focused link with the menu key, and leaves the history alone", async () => {
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: "a.md" })));
    await settle();
    const link = app.$$(".pm-doc a")[1] as HTMLAnchorElement;
    link.focus();
    await act(async () => {
      link.dispatchEvent(new KeyboardEvent("keydown", { key: "ContextMenu", bubbles: true }));
    });
    await until(() => words(card()) === "b.md Setup steps", "the card");
    expect(app.$<HTMLButtonElement>('[aria-label^="Back"]')?.disabled).toBe(true);
  });
});
