import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../renderer/testing";
import { readPreviewGlobals, type PreviewBridge } from "./globals";
import { PreviewApp } from "./PreviewApp";
import { ASSET_UNAVAILABLE } from "./previewFiles";
import { SLICED_ABOVE, nextSlice } from "./SlicedMarkdown";
import { splitBlocks } from "../../renderer";
import { stepZoom } from "./zoom";

/** The web view's host channel as the previewer injects it: an event target of messages. */
class FakeChannel extends EventTarget {
  post(data: unknown) {
    const e = new Event("message") as Event & { data: unknown };
    e.data = data;
    this.dispatchEvent(e);
  }
}

interface Page {
  el: HTMLElement;
  root: HTMLElement;
  channel: FakeChannel;
  scheme: FakeScheme;
  button(label: string): HTMLButtonElement;
  settle(): Promise<void>;
}

let mounted: { root: Root; el: HTMLElement } | null = null;

afterEach(() => {
  if (mounted) {
    const { root, el } = mounted;
    act(() => root.unmount());
    el.remove();
    mounted = null;
  }
});

/** The system's colour preference, which a test can change while the page is open. */
class FakeScheme extends EventTarget {
  constructor(public matches: boolean) {
    super();
  }
  change(dark: boolean) {
    this.matches = dark;
    this.dispatchEvent(Object.assign(new Event("change"), { matches: dark }));
  }
}

function fakeWindow(channel: FakeChannel, injected: object, scheme: FakeScheme): Window {
  const target = new EventTarget();
  return Object.assign(target, {
    ...injected,
    chrome: { webview: channel },
    matchMedia: () => scheme,
  }) as unknown as Window;
}

async function openPage(injected: object, prefersDark = false): Promise<Page> {
  const channel = new FakeChannel();
  const scheme = new FakeScheme(prefersDark);
  const win = fakeWindow(channel, injected, scheme);
  const root = document.createElement("html");
  const el = document.createElement("div");
  document.body.appendChild(el);
  const reactRoot = createRoot(el);
  mounted = { root: reactRoot, el };
  await act(async () => {
    reactRoot.render(<PreviewApp globals={readPreviewGlobals(win)} env={{ root, win }} />);
  });
  const settle = () => act(async () => await new Promise((r) => setTimeout(r, 0)));
  await settle();
  return {
    el,
    root,
    channel,
    scheme,
    settle,
    button: (label) => el.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!,
  };
}

function bridgeSpy(): Required<PreviewBridge> & { calls: unknown[][] } {
  const calls: unknown[][] = [];
  return {
    calls,
    assetUrl: vi.fn(async (r: string) => `pm-preview-doc://local/${r.replace(/^[./\\]+/, "")}`),
    openExternal: vi.fn((u: string) => void calls.push(["ext", u])),
    openInApp: vi.fn((r?: string) => void calls.push(["app", r])),
  };
}

const click = (el: Element) => act(() => el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true })));
const pct = (page: Page) => page.el.querySelector(".pm-preview__pct")!.textContent;

describe("zoom steps", () => {
  it.each([
    [1, -1, 0.9],
    [0.9, -1, 0.8],
    [0.8, -1, 0.8],
    [2.4, 1, 2.5],
    [2.5, 1, 2.5],
    [1.1, 1, 1.2],
    [0.7, 1, 0.8],
  ] as const)("%s by %s gives %s", (from, dir, to) => {
    expect(stepZoom(from, dir)).toBe(to);
  });

  it("the buttons stop at 80 % and 250 % and scale the text, not the bar", async () => {
    const page = await openPage({ __PREVIEW__: { source: "text", dir: "", theme: "light" } });
    expect(pct(page)).toBe("100%");
    await click(page.button("Zoom out"));
    await click(page.button("Zoom out"));
    expect(pct(page)).toBe("80%");
    await click(page.button("Zoom out"));
    expect(pct(page)).toBe("80%");
    expect(page.root.style.getPropertyValue("--text-scale")).toBe("0.8");
    for (let i = 0; i < 20; i++) await click(page.button("Zoom in"));
    expect(pct(page)).toBe("250%");
    expect(page.root.style.getPropertyValue("--text-scale")).toBe("2.5");
  });
});

describe("theme", () => {
  it("starts from the injected theme and follows the host's theme messages only", async () => {
    const page = await openPage({ __PREVIEW__: { source: "x", dir: "", theme: "dark" } });
    expect(page.root.getAttribute("data-theme")).toBe("dark");
    await act(async () => page.channel.post({ type: "pm-preview-theme", theme: "light" }));
    expect(page.root.getAttribute("data-theme")).toBe("light");
    for (const data of [{ type: "pm-preview-theme", theme: "blue" }, { type: "other", theme: "dark" }, "dark", null]) {
      await act(async () => page.channel.post(data));
    }
    expect(page.root.getAttribute("data-theme")).toBe("light");
  });

  it("follows the system when no theme was injected, also when it changes later", async () => {
    const page = await openPage({ __PREVIEW__: { source: "x" } }, true);
    expect(page.root.getAttribute("data-theme")).toBe("dark");
    await act(async () => page.scheme.change(false));
    expect(page.root.getAttribute("data-theme")).toBe("light");
  });

  it("keeps the injected theme when the system's preference changes later", async () => {
    const page = await openPage({ __PREVIEW__: { source: "x", dir: "", theme: "light" } }, false);
    await act(async () => page.scheme.change(true));
    expect(page.root.getAttribute("data-theme")).toBe("light");
    await act(async () => page.channel.post({ type: "pm-preview-theme", theme: "dark" }));
    await act(async () => page.scheme.change(false));
    expect(page.root.getAttribute("data-theme")).toBe("dark");
  });
});

describe("document and bridge", () => {
  it("renders the whole text, front matter included, with wiki links unresolved", async () => {
    const source = "---\ntitle: Plans\n---\n\n# Heading\n\nSee [[Other note]].";
    const page = await openPage({ __PREVIEW__: { source, dir: "", theme: "light" }, __PREVIEW_BRIDGE__: bridgeSpy() });
    const article = page.el.querySelector("article.pm-doc")!;
    expect(article.textContent).toContain("title: Plans");
    expect(article.querySelector("h1")!.textContent).toBe("Heading");
    const wiki = article.querySelector(".pm-wikilink--unresolved")!;
    expect(wiki.textContent).toContain("Other note");
    expect(wiki.closest("a")).toBeNull();
  });

  it("hands web links to openExternal, relative links and the open button to openInApp", async () => {
    const bridge = bridgeSpy();
    const source = "[web](https://example.com/a) [other](other.md)";
    const page = await openPage({ __PREVIEW__: { source, dir: "", theme: "light" }, __PREVIEW_BRIDGE__: bridge });
    const [web, other] = page.el.querySelectorAll("article a");
    await click(web);
    await click(other);
    await click(page.el.querySelector(".pm-preview__open")!);
    expect(bridge.calls).toEqual([
      ["ext", "https://example.com/a"],
      ["app", "other.md"],
      ["app", undefined],
    ]);
  });

  it("asks the bridge for a picture beside the document", async () => {
    const bridge = bridgeSpy();
    const source = "![a](./images/a.png)";
    const page = await openPage({ __PREVIEW__: { source, dir: "", theme: "light" }, __PREVIEW_BRIDGE__: bridge });
    await page.settle();
    expect(bridge.assetUrl).toHaveBeenCalledWith("images/a.png");
    expect(page.el.querySelector("img")!.getAttribute("src")).toBe("pm-preview-doc://local/images/a.png");
  });

  it("without globals shows no document; without a bridge nothing leaves the page", async () => {
    const empty = await openPage({});
    expect(empty.el.querySelector(".pm-doc__status")!.textContent).toBe("No document to preview.");
    await click(empty.el.querySelector(".pm-preview__open")!);
    act(() => mounted!.root.unmount());
    mounted!.el.remove();
    mounted = null;

    const page = await openPage({ __PREVIEW__: { source: "![a](a.png) [l](x.md)", dir: "", theme: "light" } });
    await page.settle();
    expect(page.el.querySelector(".pm-img--blocked")!.textContent).toContain(ASSET_UNAVAILABLE);
    await click(page.el.querySelector("article a")!);
  });
});

describe("a very large document", () => {
  const section = (i: number) => `## Part ${i}\n\n${"Words of the paragraph. ".repeat(200)}\n\n`;
  const largeSource = () => {
    const parts = Math.ceil((SLICED_ABOVE * 1.2) / section(0).length);
    return { parts, source: Array.from({ length: parts }, (_, i) => section(i)).join("") };
  };

  it("is cut slice by slice exactly where the whole text would be cut", () => {
    const block = (i: number) =>
      [
        `# Title ${i}\n\nText with a [ref][r${i}] and more words.\n\n`,
        "```js\nconst a = 1;\n\n\nconst b = 2;\n```\n\n",
        "- item\n\n- item two\n\n  continued\n\n1. first\n\n",
        "<div>\n\nhtml\n\n</div>\n\n$$\nx\n\ny\n$$\n\n",
        `[r${i}]: https://example.com/${i}\n\n> quote\n\n| a |\n|---|\n| b |\n\n`,
      ][i % 5];
    const source = Array.from({ length: 400 }, (_, i) => block(i)).join("") + "last line without a break";
    for (const size of [64, 300, 2048]) {
      const whole = splitBlocks(source, size);
      const slices = [];
      for (let start = 0, line = 0; start < source.length; ) {
        const s = nextSlice(source, start, line, size);
        slices.push({ text: s.text, line: s.line });
        [start, line] = [s.end, s.endLine];
      }
      expect(slices).toEqual(whole.map((p) => ({ text: p.text, line: p.line })));
    }
  });

  it("renders the first slice at once and the others in turn until the whole text is there", async () => {
    const { parts, source } = largeSource();
    const page = await openPage({ __PREVIEW__: { source, dir: "", theme: "light" } });
    const headings = () => page.el.querySelectorAll("article h2").length;
    // How many slices the first settling takes in depends on the machine's
    // speed; that later slices wait for the reader is the next test's.
    expect(headings()).toBeGreaterThan(0);
    for (let i = 0; i < 100 && headings() < parts; i++) await page.settle();
    expect(headings()).toBe(parts);
    expect(page.el.querySelectorAll("article h2")[parts - 1].textContent).toBe(`Part ${parts - 1}`);
  }, 60000);

  it("renders further slices only while the end of the shown text is near the reading area", async () => {
    const observers: Array<{ cb: (e: Array<{ isIntersecting: boolean }>) => void; root: Element | null }> = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        private readonly cb: (e: Array<{ isIntersecting: boolean }>) => void;
        constructor(cb: (e: Array<{ isIntersecting: boolean }>) => void, opts: { root: Element | null }) {
          this.cb = cb;
          observers.push({ cb, root: opts.root });
        }
        // The end of the first slice is far below the reading area.
        observe() {
          this.cb([{ isIntersecting: false }]);
        }
        disconnect() {}
      },
    );
    try {
      const { parts, source } = largeSource();
      const page = await openPage({ __PREVIEW__: { source, dir: "", theme: "light" } });
      const headings = () => page.el.querySelectorAll("article h2").length;
      expect(observers).toHaveLength(1);
      // The first slice is drawn in full; none comes after it.
      let shown = -1;
      for (let i = 0; i < 100 && headings() !== shown; i++) {
        shown = headings();
        for (let k = 0; k < 5; k++) await page.settle();
      }
      expect(shown).toBeGreaterThan(0);
      expect(shown).toBeLessThan(parts);
      // The reader scrolled down to the end of what is shown.
      await act(async () => observers[0].cb([{ isIntersecting: true }]));
      for (let i = 0; i < 100 && headings() < parts; i++) await page.settle();
      expect(headings()).toBe(parts);
    } finally {
      vi.unstubAllGlobals();
    }
  }, 60000);
});
