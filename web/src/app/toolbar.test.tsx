import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { handleKey, type ShortcutActions } from "./useShortcuts";
import { mountApp } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

const controls = (app: NonNullable<typeof mounted>) =>
  app.$$(".pm-toolbar button").map((b) => [b.textContent, b.getAttribute("aria-label"), b.title, b.hasAttribute("disabled")]);

describe("toolbar", () => {
  it("shows the centre group only with a document, with its labels, tooltips and states", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    expect(app.$(".pm-toolbar__center")).toBeNull();
    expect(controls(app)).toEqual([
      ["☰", "Toggle file sidebar", "Toggle file sidebar", false],
      ["File ▾", null, "File (F10)", false],
      ["🌙", "Toggle light/dark theme", "Toggle theme", false],
    ]);
    await app.click(app.byText(".pm-tree__file", "index.md"));
    expect(app.$(".pm-toolbar__center")?.getAttribute("aria-label")).toBe("Document view controls");
    expect(controls(app)).toEqual([
      ["☰", "Toggle file sidebar", "Toggle file sidebar", false],
      ["File ▾", null, "File (F10)", false],
      ["🔍", "Find in document (Ctrl+F)", "Find (Ctrl/Cmd+F)", false],
      ["⟳", "Reload document", "Reload", false],
      ["↔", "Toggle full-width reading", "Full width", false],
      ["</>", "Toggle markdown source", "Show source (split)", false],
      ["−", "Zoom out", "", false],
      ["100%", "Reset zoom", "Reset zoom", false],
      ["+", "Zoom in", "", false],
      ["|<", "Oldest in history", "Oldest", true],
      ["<", "Back (Alt+Left / mouse back)", "Back", true],
      [">", "Forward (Alt+Right / mouse forward)", "Forward", true],
      [">|", "Newest in history", "Newest", true],
      ["🌙", "Toggle light/dark theme", "Toggle theme", false],
      ["⊟", "Toggle outline sidebar", "Toggle outline", false],
    ]);
    expect(app.$$(".pm-toolbar__center > .pm-toolbar__sep")).toHaveLength(3);
    expect(app.$$(".pm-toolbar__center [role=group]").map((g) => g.getAttribute("aria-label"))).toEqual([
      "Text size (Ctrl/Cmd +/− or Ctrl+wheel)",
      "Navigation history",
    ]);
  });

  it("flips the toggles, steps the zoom and walks the history", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    await app.click(app.byText(".pm-tree__file", "index.md"));
    const wide = app.$('[aria-label="Toggle full-width reading"]')!;
    await app.click(wide);
    expect([wide.className, wide.getAttribute("aria-pressed"), wide.title]).toEqual(["pm-btn pm-btn--icon is-on", "true", "Comfortable width"]);
    expect(app.$(".pm-main__doc")?.className).toBe("pm-main__doc is-wide");
    await app.click(app.$('[aria-label="Toggle markdown source"]'));
    expect(app.$(".pm-main__doc")?.className).toBe("pm-main__doc is-wide is-split");
    await app.click(app.$('[aria-label="Zoom in"]'));
    expect(app.$(".pm-btn--zoom")?.textContent).toBe("110%");
    await app.click(app.$('[aria-label="Toggle light/dark theme"]'));
    expect(app.$('[aria-label="Toggle light/dark theme"]')?.textContent).toBe("☀️");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");

    await app.click(app.byText(".pm-tree__file", "changelog.md"));
    expect(app.$('[aria-label="Back (Alt+Left / mouse back)"]')?.hasAttribute("disabled")).toBe(false);
    await act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft", altKey: true })));
    expect(app.$(".pm-statusbar__name")?.textContent).toBe("index.md");
    await act(async () => window.dispatchEvent(new MouseEvent("mouseup", { button: 4 })));
    expect(app.$(".pm-statusbar__name")?.textContent).toBe("changelog.md");

    await app.click(app.$('[aria-label="Toggle outline sidebar"]'));
    expect(app.$(".pm-rail")).toBeNull();
    await app.click(app.$('[aria-label="Toggle file sidebar"]'));
    expect(app.$(".pm-nav")).toBeNull();
    expect(app.$(".pm-splitter")).toBeNull();
  });
});

describe("window keys", () => {
  const actions = (hasRoot: boolean, hasDoc: boolean) => {
    const a = { hasRoot, hasDoc } as ShortcutActions & Record<string, unknown>;
    for (const k of ["back", "forward", "zoomIn", "zoomOut", "zoomReset", "folderSearch", "find", "print", "openMenu", "showShortcuts"]) a[k] = vi.fn();
    return a;
  };
  const key = (k: string, mods: Partial<KeyboardEventInit> = {}) => new KeyboardEvent("keydown", { key: k, ...mods });

  it.each([
    ["Alt+Left", key("ArrowLeft", { altKey: true }), true, true, "back"],
    ["Alt+Right", key("ArrowRight", { altKey: true }), true, true, "forward"],
    ["Ctrl+=", key("=", { ctrlKey: true }), true, true, "zoomIn"],
    ["Ctrl++", key("+", { ctrlKey: true, shiftKey: true }), true, true, "zoomIn"],
    ["Cmd+-", key("-", { metaKey: true }), true, true, "zoomOut"],
    ["Ctrl+0", key("0", { ctrlKey: true }), true, true, "zoomReset"],
    ["Ctrl+Shift+F", key("F", { ctrlKey: true, shiftKey: true }), true, true, "folderSearch"],
    ["Ctrl+Shift+F without a root", key("F", { ctrlKey: true, shiftKey: true }), false, true, null],
    ["Ctrl+F", key("f", { ctrlKey: true }), true, true, "find"],
    ["Ctrl+F without a document", key("f", { ctrlKey: true }), true, false, "unhandled"],
    ["Ctrl+P", key("p", { ctrlKey: true }), true, true, "print"],
    ["Ctrl+P without a document", key("p", { ctrlKey: true }), true, false, "unhandled"],
    ["plain F", key("f"), true, true, "unhandled"],
    ["F10", key("F10"), false, false, "openMenu"],
    ["Shift+F10", key("F10", { shiftKey: true }), true, true, "unhandled"],
    ["F1", key("F1"), false, false, "showShortcuts"],
    ["Ctrl+?", key("?", { ctrlKey: true, shiftKey: true }), false, false, "showShortcuts"],
    ["Ctrl+Shift+/", key("/", { ctrlKey: true, shiftKey: true }), false, false, "showShortcuts"],
  ] as const)("%s", (_, event, hasRoot, hasDoc, expected) => {
    const a = actions(hasRoot, hasDoc);
    const handled = handleKey(event, a);
    expect(handled).toBe(expected !== "unhandled");
    const called = Object.entries(a).filter(([, v]) => typeof v === "function" && (v as ReturnType<typeof vi.fn>).mock.calls.length);
    expect(called.map(([k]) => k)).toEqual(expected && expected !== "unhandled" ? [expected] : []);
  });
});
