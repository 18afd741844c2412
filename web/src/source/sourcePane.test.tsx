import { afterEach, describe, expect, it } from "vitest";
import { FixtureHost } from "../files/fixture";
import { mountApp, settle } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

const lines = (app: NonNullable<typeof mounted>) =>
  app.$$(".pm-source__line").map((el) => [el.getAttribute("data-line"), el.textContent]);

describe("source pane", () => {
  it("shows the file as stored, one element per line, while the split is on", async () => {
    const files = { "a.md": "---\ntitle: T\n---\n# A\r\n\r\n<b>x</b>", "b.md": "# B\n" };
    const fixture = new FixtureHost({ files, initialDoc: "a.md" });
    const app = (mounted = await mountApp(fixture));
    expect(app.$(".pm-source")).toBeNull();

    // Opened beside the shown document, it takes the text the reading pane read.
    const reads = () => fixture.calls.filter((c) => c.cmd === "fs_read_part").length;
    const before = reads();
    await app.click(app.$('[aria-label="Toggle markdown source"]'));
    expect(reads()).toBe(before);
    expect(app.$(".pm-main__doc")?.classList.contains("is-split")).toBe(true);
    expect(app.$(".pm-source")?.getAttribute("aria-label")).toBe("Markdown source");
    expect(lines(app)).toEqual([
      ["1", "---\n"],
      ["2", "title: T\n"],
      ["3", "---\n"],
      ["4", "# A\r\n"],
      ["5", "\r\n"],
      ["6", "<b>x</b>\n"],
    ]);
    // Shown as text, never as markup.
    expect(app.$(".pm-source b")).toBeNull();

    // Another document replaces every line; a trailing line feed leaves an empty last line.
    await app.click(app.byText(".pm-tree__file", "b.md"));
    expect(lines(app)).toEqual([
      ["1", "# B\n"],
      ["2", "\n"],
    ]);

    await app.click(app.$('[aria-label="Toggle markdown source"]'));
    expect(app.$(".pm-source")).toBeNull();
    expect(app.$(".pm-main__doc")?.classList.contains("is-split")).toBe(false);
  });

  it("shows a failed read in its error box and drops an answer for a document no longer shown", async () => {
    const fixture = new FixtureHost({ files: { "a.md": "# A\n", "slow.md": "# Slow\n" }, initialDoc: "a.md" });
    const held: (() => void)[] = [];
    const invoke = fixture.invoke.bind(fixture);
    fixture.invoke = async (cmd, args) => {
      if (cmd === "fs_read_part" && "rel" in args && args.rel === "slow.md") await new Promise<void>((r) => held.push(r));
      return invoke(cmd, args);
    };
    const app = (mounted = await mountApp(fixture, { prefs: { sourceSplit: true } }));
    expect(lines(app)).toEqual([["1", "# A\n"], ["2", "\n"]]);

    await app.click(app.byText(".pm-tree__file", "slow.md"));
    const { "a.md": _gone, ...rest } = fixture.files;
    fixture.files = rest;
    await app.click(app.byText(".pm-tree__file", "a.md"));
    held.splice(0).forEach((r) => r());
    await settle();
    expect(app.$(".pm-source .pm-doc__error")?.textContent).toBe("not_found");
    expect(app.$(".pm-source__pre")).toBeNull();
  });
});
