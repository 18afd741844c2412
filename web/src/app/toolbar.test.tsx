import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { DEMO_FOLDER, FixtureHost } from "../files/fixture";
import { handleKey, type ShortcutActions } from "./useShortcuts";
import { mountApp } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

type App = Awaited<ReturnType<typeof mountApp>>;
const button = (app: App, label: string) => app.$<HTMLButtonElement>(`.pm-toolbar [aria-label="${label}"]`);
const shownDoc = (app: App) => app.$(".pm-statusbar__name")?.textContent;
const zoomFace = (app: App) => app.$(".pm-btn--zoom")?.textContent;

describe("toolbar", () => {
  it("offers the document's controls only while a document is open", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    expect(app.$(".pm-toolbar__center")).toBeNull();
    await app.click(button(app, "Toggle light/dark theme"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    await app.click(app.byText(".pm-toolbar button", "File ▾"));
    expect(app.$(".pm-menu__pop[role=menu]")).not.toBeNull();
    await app.click(app.byText(".pm-tree__file", "index.md"));
    expect(app.$(".pm-toolbar__center")).not.toBeNull();
  });

  // Each control, clicked with a document open, and what the window shows after it.
  it.each<[string, string[], (app: App) => void]>([
    ["Find in document (Ctrl+F)", [], (app: App) => expect(document.activeElement).toBe(app.$(".pm-search__input"))],
    ["Zoom out", [], (app: App) => expect(zoomFace(app)).toBe("90%")],
    ["Zoom in", ["Zoom in"], (app: App) => expect(zoomFace(app)).toBe("120%")],
    ["Reset zoom", ["Zoom in", "Zoom in"], (app: App) => expect(zoomFace(app)).toBe("100%")],
    ["Reload document", [], (app: App) => expect(app.$("[data-testid=doc] h1")?.textContent).toBe("Welcome, again")],
  ])("%s", async (label, before, check) => {
    const fixture = new FixtureHost({ files: { ...DEMO_FOLDER } });
    const app = (mounted = await mountApp(fixture));
    await app.click(app.byText(".pm-tree__file", "index.md"));
    for (const b of before) await app.click(button(app, b));
    fixture.files["index.md"] = "# Welcome, again\n";
    await app.click(button(app, label));
    check(app);
  });

  it("keeps the history's ends out of reach until there is history, then jumps to them", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    const ends = () =>
      ["Oldest in history", "Back (Alt+Left / mouse back)", "Forward (Alt+Right / mouse forward)", "Newest in history"].map((l) => button(app, l)!.disabled);
    await app.click(app.byText(".pm-tree__file", "changelog.md"));
    expect(ends()).toEqual([true, true, true, true]);
    await app.click(app.byText(".pm-tree__file", "index.md"));
    await app.click(app.byText("[data-testid=doc] a", "setup"));
    expect(shownDoc(app)).toBe("setup.md");
    expect(ends()).toEqual([false, false, true, true]);
    await app.click(button(app, "Oldest in history"));
    expect(shownDoc(app)).toBe("changelog.md");
    expect(ends()).toEqual([true, true, false, false]);
    await app.click(button(app, "Forward (Alt+Right / mouse forward)"));
    expect(shownDoc(app)).toBe("index.md");
    await app.click(button(app, "Newest in history"));
    expect(shownDoc(app)).toBe("setup.md");
    expect(ends()).toEqual([false, false, true, true]);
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
