import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../renderer/testing";
import { readPreviewGlobals, type PreviewBridge } from "./globals";
import { PreviewApp } from "./PreviewApp";
import { ASSET_UNAVAILABLE } from "./previewFiles";
import { WINDOWED_FROM } from "./PreviewPage";
import { STAND_IN_CLASS } from "../../renderer";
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
  /** A note of at least `size` characters whose top uses a reference and a footnote defined at its very end. */
  const noteOf = (size: number) => {
    const top = "# Top\n\nSee [far][far ref] and a note[^far].\n\n";
    const end = "\n[far ref]: https://example.com/far\n\n[^far]: Defined at the end.\n";
    const parts = Math.floor((size - top.length - end.length) / section(0).length);
    const body = Array.from({ length: parts }, (_, i) => section(i)).join("");
    return { parts, source: top + body + "\n".repeat(size - top.length - body.length - end.length) + end };
  };

  it.each([
    ["just below the windowing size renders whole", WINDOWED_FROM - 1, false],
    ["from the windowing size on stands far off as text", WINDOWED_FROM, true],
  ])("a note %s; what its end defines resolves at its top", async (_, size, windowed) => {
    const { parts, source } = noteOf(size);
    expect(source.length).toBe(size);
    const page = await openPage({ __PREVIEW__: { source, dir: "", theme: "light" } });
    const article = page.el.querySelector("article")!;
    const last = () => article.querySelector(`#part-${parts - 1}`);
    for (let i = 0; i < 400 && !last(); i++) await page.settle();
    expect(last()?.textContent).toBe(`Part ${parts - 1}`);
    expect(article.querySelectorAll("h2[id^='part-']")).toHaveLength(parts);
    expect(article.querySelector(`.${STAND_IN_CLASS}`) !== null).toBe(windowed);
    const intro = article.querySelector("p")!;
    expect(intro.querySelector("a")!.getAttribute("href")).toBe("https://example.com/far");
    expect(intro.querySelector("sup a")!.getAttribute("href")).toBe("#user-content-fn-far");
    expect(intro.textContent).not.toContain("[far]");
  }, 120000);
});
