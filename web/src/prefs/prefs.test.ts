import { describe, expect, it } from "vitest";
import { DEFAULT_PREFS, PREFS_KEY, loadPrefs, zoomStep, type KeyValueStore } from "./prefs";
import { PrefsStore } from "./store";

function memory(initial?: string): KeyValueStore & { data: Map<string, string>; writes: number } {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(PREFS_KEY, initial);
  return {
    data,
    writes: 0,
    getItem: (k) => data.get(k) ?? null,
    setItem(k, v) {
      this.writes++;
      data.set(k, v);
    },
  };
}

const stored = (s: ReturnType<typeof memory>) => JSON.parse(s.data.get(PREFS_KEY)!);

describe("loading", () => {
  it.each([
    ["nothing stored, system light", undefined, false, { ...DEFAULT_PREFS }],
    ["nothing stored, system dark", undefined, true, { ...DEFAULT_PREFS, theme: "dark" }],
    ["damaged JSON, system dark", "{theme:", true, { ...DEFAULT_PREFS, theme: "dark" }],
    ["a stored record ignores the system", '{"navWidth": 420}', true, { ...DEFAULT_PREFS, navWidth: 420 }],
    ["a record that is not an object, system dark", '["dark"]', true, { ...DEFAULT_PREFS, theme: "dark" }],
    ["a bare value, system dark", '"dark"', true, { ...DEFAULT_PREFS, theme: "dark" }],
  ])("%s", (_, text, dark, expected) => {
    expect(loadPrefs(memory(text), () => dark)).toEqual(expected);
  });

  // Each field alone falls back; the valid ones beside it are kept.
  it.each([
    ["wrong types", { navWidth: "420", contentWide: "yes", textScale: null, navCollapsed: 1, printOutline: "false" }, {}],
    ["out of range", { textScale: 9, uiScale: 0, mediaMax: -1, navWidth: 0 }, {}],
    ["not a number", { textScale: "NaN", uiScale: [1.25], mediaMax: { px: 600 } }, {}],
    [
      "names this version does not have",
      { theme: "sepia", readingFont: "comic", navSort: "size", printPaper: "a5", printMargins: "wide" },
      {},
    ],
    [
      "valid fields beside bad ones",
      { theme: "dark", textScale: "big", navSort: "name", uiScale: 1.25, mediaMax: 0, printPaper: "letter", navRecurse: false },
      { theme: "dark", navSort: "name", uiScale: 1.25, mediaMax: 0, printPaper: "letter", navRecurse: false },
    ],
    ["an older record with fewer fields", { theme: "dark", navWidth: 420, textScale: 1.3 }, { theme: "dark", navWidth: 420, textScale: 1.3 }],
  ])("%s", (_, record, kept) => {
    const prefs = loadPrefs(memory(JSON.stringify(record)), () => true);
    expect(prefs).toEqual({ ...DEFAULT_PREFS, ...kept });
  });
});

describe("saving", () => {
  it("keeps the fields of other versions and replaces only the bad values of ours", () => {
    const storage = memory('{"theme":"sepia","navWidth":420,"future":[1],"printPaper":7}');
    const store = new PrefsStore(storage, { root: document.createElement("html") }, () => false);
    expect(stored(storage)).toEqual({ ...DEFAULT_PREFS, navWidth: 420, future: [1] });
    store.update({ contentWide: true });
    expect(stored(storage)).toEqual({ ...DEFAULT_PREFS, navWidth: 420, contentWide: true, future: [1] });
  });

  it("takes the print settings another window stored, but not a bad one", () => {
    const storage = memory();
    const store = new PrefsStore(storage, { root: document.createElement("html") }, () => false);
    storage.data.set(PREFS_KEY, JSON.stringify({ ...stored(storage), printMargins: "narrow", printPaper: "a5", printOutline: "no" }));
    store.update({ theme: "dark" });
    expect(store.get()).toMatchObject({ theme: "dark", printMargins: "narrow", printPaper: "", printOutline: true });
  });
});

describe("store", () => {
  it("writes the whole record at start-up and after every change, applied to the page", () => {
    const storage = memory('{"theme":"dark","extra":true}');
    const root = document.createElement("html");
    const zooms: number[] = [];
    const store = new PrefsStore(storage, { root, setZoom: (z) => zooms.push(z) }, () => false);
    expect(stored(storage)).toEqual({ ...DEFAULT_PREFS, theme: "dark", extra: true });
    expect(root.getAttribute("data-theme")).toBe("dark");

    store.update({ uiScale: 1.25, mediaMax: 0, readingFont: "serif" });
    store.toggleTheme();
    expect(stored(storage)).toMatchObject({ theme: "light", uiScale: 1.25, mediaMax: 0, extra: true });
    expect(zooms).toEqual([1, 1.25, 1.25]);
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.style.getPropertyValue("--media-max")).toBe("calc(100% * var(--text-scale))");
    expect(root.style.getPropertyValue("--media-max-fixed")).toBe("100%");
    expect(root.style.getPropertyValue("--reading-font")).toBe("Georgia, 'Times New Roman', Cambria, serif");
    store.setMediaMax(600);
    expect(root.style.getPropertyValue("--media-max")).toBe("calc(600px * var(--text-scale))");
    expect(root.style.getPropertyValue("--media-max-fixed")).toBe("600px");
    store.update({ readingFont: "comic" as never });
    expect(root.style.getPropertyValue("--reading-font")).toBe("var(--font-sans)");
  });

  it.each([
    [2.45, "in", 2.5],
    [2.5, "in", 2.5],
    [0.85, "out", 0.8],
    [0.8, "out", 0.8],
    [1, "in", 1.1],
    [1.1, "in", 1.2],
    [1.7, "out", 1.6],
    [1.37, "reset", 1],
    [1, "reset", 1],
  ] as const)("zoom %s %s gives %s, stored only when it changes", (from, step, to) => {
    const storage = memory(JSON.stringify({ textScale: from }));
    const root = document.createElement("html");
    const store = new PrefsStore(storage, { root }, () => false);
    let recorded = 0;
    store.onBeforeTextZoom(() => recorded++);
    const before = storage.writes;
    ({ in: store.zoomIn, out: store.zoomOut, reset: store.zoomReset })[step]();
    expect(store.get().textScale).toBe(to);
    expect(storage.writes - before).toBe(to === from ? 0 : 1);
    expect(recorded).toBe(to === from ? 0 : 1);
    expect(root.style.getPropertyValue("--text-scale")).toBe(String(to));
  });

  it("steps stay on two decimals over many steps", () => {
    let s = 0.8;
    for (let i = 0; i < 17; i++) s = zoomStep(s, 1);
    expect(s).toBe(2.5);
  });
});
