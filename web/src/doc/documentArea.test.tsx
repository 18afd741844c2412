import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { fakeHost } from "../testing/fakeHost";
import { holdAnswers } from "../testing/holdAnswers";
import { mountApp, settle } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  vi.useRealTimers();
});

const FILES = { "a.md": "# A", "b.md": "# B", "slow.md": "# Slow" };

/** Holds back the reads of the named documents until `release` is called. */
const gateReads = (fixture: FixtureHost, names: string[]) =>
  holdAnswers(fixture, "fs_read_part", (args) => names.includes(args.rel as string));

describe("document area load states", () => {
  it('shows "Loading…" only for the first document and keeps the shown one until the next answer', async () => {
    const fixture = new FixtureHost({ files: FILES, initialDoc: "slow.md" });
    const gate = gateReads(fixture, ["slow.md", "b.md"]);
    const app = (mounted = await mountApp(fixture));
    expect(app.$(".pm-doc")?.textContent).toBe("Loading…");
    gate.release();
    await settle();
    expect(app.$(".pm-doc h1")?.textContent).toBe("Slow");

    await app.click(app.byText(".pm-tree__file", "b.md"));
    expect(app.$(".pm-doc h1")?.textContent).toBe("Slow");
    gate.release();
    await settle();
    expect(app.$(".pm-doc h1")?.textContent).toBe("B");
  });

  it("drops an answer that arrives after the document changed", async () => {
    const fixture = new FixtureHost({ files: FILES, initialDoc: "a.md" });
    const gate = gateReads(fixture, ["slow.md"]);
    const app = (mounted = await mountApp(fixture));
    await app.click(app.byText(".pm-tree__file", "slow.md"));
    await app.click(app.byText(".pm-tree__file", "b.md"));
    expect(app.$(".pm-doc h1")?.textContent).toBe("B");
    gate.release();
    await settle();
    expect(app.$(".pm-doc h1")?.textContent).toBe("B");
  });

  it.each([
    ["missing.md", "not_found"],
    ["../x.md", 'Refused: "../x.md" is outside the document folder.'],
  ])("shows the error box for %s", async (doc, message) => {
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: doc })));
    expect([...app.$$(".pm-doc__error > *")].map((e) => e.textContent)).toEqual(["Can't open this document", message]);
    // The outline leaves the box's own heading out.
    expect(app.$(".pm-outline__empty")?.textContent).toBe("No headings");
    await app.click(app.byText(".pm-tree__file", "a.md"));
    expect(app.$(".pm-doc__error")).toBeNull();
    expect(app.$(".pm-doc h1")?.textContent).toBe("A");
  });
});

describe("wiki links", () => {
  it("resolve against the folder's tree, nearest namesake first", async () => {
    const files = { "guide/a.md": "[[b]] [[Notes]] [[gone]]", "guide/b.md": "# B", "notes.md": "# Top", "guide/notes.md": "# Near" };
    const app = (mounted = await mountApp(new FixtureHost({ files, initialDoc: "guide/a.md" })));
    expect(app.$$<HTMLAnchorElement>(".pm-doc a").map((a) => a.getAttribute("href"))).toEqual(["b.md", "notes.md"]);
    expect(app.$(".pm-wikilink--unresolved")?.textContent).toBe("gone");
    await app.click(app.$(".pm-doc a"));
    expect(app.$(".pm-doc h1")?.textContent).toBe("B");
  });

  it("follow a new tree without tearing down the rendered page", async () => {
    vi.useFakeTimers();
    const { host, fireTreeChanged } = fakeHost();
    const fixture = new FixtureHost({ files: { "a.md": "# A\n\n[[later]]\n\n```js\nlet x;\n```\n" }, initialDoc: "a.md" });
    const app = (mounted = await mountApp(fixture, { host }));
    const heading = app.$(".pm-doc h1");
    const code = app.$(".pm-doc pre, .pm-doc .pm-code");
    expect(code).not.toBeNull();
    expect(app.$(".pm-wikilink--unresolved")?.textContent).toBe("later");

    fixture.files = { ...fixture.files, "later.md": "# Later", "x.tmp": "" };
    fireTreeChanged();
    await act(async () => vi.advanceTimersByTime(350));
    await settle();
    expect(app.$(".pm-doc a")?.getAttribute("href")).toBe("later.md");
    // The same elements, not new ones: nothing was torn down and rebuilt.
    expect(app.$(".pm-doc h1")).toBe(heading);
    expect(app.$(".pm-doc pre, .pm-doc .pm-code")).toBe(code);
    await app.click(app.$(".pm-doc a"));
    expect(app.$(".pm-doc h1")?.textContent).toBe("Later");
  });
});

describe("the document on disk", () => {
  const bannerText = (app: NonNullable<typeof mounted>) =>
    app.$(".pm-changed") ? [...app.$(".pm-changed")!.childNodes].map((n) => n.textContent).join("|") : null;
  const listingChanges = async (fire: () => void) => {
    fire();
    await act(async () => vi.advanceTimersByTime(350));
    await settle();
  };

  it("says when the open document is removed, offers Reload once it is back, and watches it again", async () => {
    vi.useFakeTimers();
    const { host, fireDocChanged, fireTreeChanged } = fakeHost();
    const fixture = new FixtureHost({ files: FILES, initialDoc: "a.md" });
    const app = (mounted = await mountApp(fixture, { host }));
    expect(host.watchDoc.mock.calls).toEqual([["a.md"]]);
    // A new file beside it says nothing about the document.
    fixture.files = { ...fixture.files, "x.tmp": "" };
    await listingChanges(fireTreeChanged);
    expect(bannerText(app)).toBeNull();

    const { "a.md": kept, ...rest } = fixture.files;
    fixture.files = rest;
    await listingChanges(fireTreeChanged);
    expect(bannerText(app)).toBe("This file was removed from disk.|Dismiss");
    await app.click(app.byText(".pm-changed button", "Dismiss"));
    await listingChanges(fireTreeChanged);
    expect(bannerText(app)).toBeNull();

    fixture.files = { ...rest, "a.md": "# A again" };
    await listingChanges(fireTreeChanged);
    expect(bannerText(app)).toBe("This file changed on disk.|Reload|Dismiss");
    expect(host.watchDoc.mock.calls).toEqual([["a.md"], ["a.md"]]);
    await app.click(app.byText(".pm-changed button", "Reload"));
    expect(app.$(".pm-doc h1")?.textContent).toBe("A again");

    // Renamed away: the watcher reports the name, the disk says it is gone.
    fixture.files = { ...rest, "b2.md": kept };
    await act(async () => fireDocChanged());
    await settle();
    expect(bannerText(app)).toBe("This file was removed from disk.|Dismiss");
  });

  it("has no removal to report for a document that never existed, only its error box", async () => {
    vi.useFakeTimers();
    const { host, fireTreeChanged } = fakeHost({
      watchDoc: async (rel) => {
        if (rel === "ghost.md") throw new Error("not_found");
        return null;
      },
    });
    const fixture = new FixtureHost({ files: { "a.md": "[gone](ghost.md)" }, initialDoc: "a.md" });
    const app = (mounted = await mountApp(fixture, { host }));
    await app.click(app.byText(".pm-doc a", "gone"));
    await settle();
    expect(app.$('[data-testid="doc-error"]')?.textContent).toContain("not_found");
    await listingChanges(fireTreeChanged);
    expect(bannerText(app)).toBeNull();
  });

  it("ignores reports while the shown document has no watch of its own", async () => {
    const { host, fireDocChanged } = fakeHost({
      watchDoc: async (rel) => {
        if (rel === "b.md") throw new Error("cannot watch: No space left on device");
        return null;
      },
    });
    const app = (mounted = await mountApp(new FixtureHost({ files: FILES, initialDoc: "a.md" }), { host }));
    await act(async () => fireDocChanged());
    await settle();
    expect(bannerText(app)).toBe("This file changed on disk.|Reload|Dismiss");
    await app.click(app.byText(".pm-tree__file", "b.md"));
    expect(bannerText(app)).toBeNull();
    // The host still watches a.md; its report is not about b.md.
    await act(async () => fireDocChanged());
    await settle();
    expect(bannerText(app)).toBeNull();
  });
});
