import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FixtureHost } from "../files/fixture";
import type { HostCalls } from "../files/hostCalls";
import { settle } from "../testing/mountApp";
import { PrintPage } from "./PrintPage";
import { readPrintParams, type PrintParams } from "./params";

describe("print parameters", () => {
  it.each([
    [undefined, { rel: "", theme: "light", wide: false }],
    [null, { rel: "", theme: "light", wide: false }],
    [{ rel: 'a "b" \\ c.md', theme: "dark", wide: true }, { rel: 'a "b" \\ c.md', theme: "dark", wide: true }],
    [{ rel: "x.md", theme: "sepia", wide: "true" }, { rel: "x.md", theme: "light", wide: false }],
    [{ rel: 7, theme: "Dark", wide: 1 }, { rel: "", theme: "light", wide: false }],
  ])("%j reads as %j", (raw, expected) => {
    expect(readPrintParams(raw)).toEqual(expected);
  });
});

const FILES = {
  "notes/a.md": "---\ntitle: Field day\n---\n# Wind\n\nSee [[b]].\n",
  "b.md": "# B\n",
  "data/x.json": '{ "a": 1 }\n',
};

let unmount: (() => void) | null = null;
afterEach(() => {
  unmount?.();
  unmount = null;
  vi.restoreAllMocks();
});

async function mountPrint(params: PrintParams, host: Partial<HostCalls> | null = null) {
  const fixture = new FixtureHost({ files: FILES });
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  act(() => root.render(<PrintPage files={fixture.fileAccess()} host={host as HostCalls | null} params={params} />));
  unmount = () => {
    act(() => root.unmount());
    container.remove();
  };
  return { fixture, container, $: (sel: string) => container.querySelector<HTMLElement>(sel) };
}

const press = (init: KeyboardEventInit) =>
  act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  });

describe("print page", () => {
  it("learns the root, then reads the document and the tree without data files, and shows the document", async () => {
    const { fixture, $ } = await mountPrint({ rel: "notes/a.md", theme: "light", wide: true });
    expect($(".pm-doc__status")?.textContent).toBe("Preparing…");
    expect($(".pm-doc")?.getAttribute("aria-busy")).toBe("true");
    await settle();
    expect(fixture.calls.map((c) => c.cmd)).toEqual(["get_init", "fs_read_text", "fs_tree"]);
    expect(fixture.calls[2].args).toEqual({ includeData: false });
    expect($(".pm-doc__frontmatter")?.textContent).toBe("Field day");
    expect($(".pm-doc h1")?.textContent).toBe("Wind");
    expect($(".pm-doc .pm-wikilink--unresolved")).toBeNull();
    expect($(".pm-doc")?.hasAttribute("aria-busy")).toBe(false);
    expect($(".pm-print__page")?.className).toBe("pm-print__page is-wide");
    expect($(".pm-print__name")?.textContent).toBe("a.md");
    expect($(".pm-print__name")?.title).toBe("notes/a.md");
  });

  it("renders a data file as markdown", async () => {
    const { $ } = await mountPrint({ rel: "data/x.json", theme: "light", wide: false });
    await settle();
    expect($(".pm-dataview")).toBeNull();
    expect($(".pm-doc p")?.textContent).toBe('{ "a": 1 }');
  });

  it("shows only the message when the document cannot be read, and Close still works", async () => {
    const closeWindow = vi.fn(() => Promise.resolve(null));
    const { $, container } = await mountPrint({ rel: "gone.md", theme: "light", wide: false }, { closeWindow });
    await settle();
    expect($(".pm-doc__error")?.textContent).toBe("not_found");
    expect($(".pm-doc__error")?.getAttribute("role")).toBe("alert");
    const close = [...container.querySelectorAll("button")].find((b) => b.textContent === "Close")!;
    await act(async () => close.click());
    expect(closeWindow).toHaveBeenCalledTimes(1);
  });

  it("asks the host for the print dialog on Ctrl+P once the document is drawn, never by itself, and closes on Escape", async () => {
    const pagePrint = vi.spyOn(window, "print").mockImplementation(() => {});
    const pageClose = vi.spyOn(window, "close").mockImplementation(() => {});
    const print = vi.fn(() => Promise.resolve(null));
    const closeWindow = vi.fn(() => Promise.reject(new Error("no window")));
    const { $ } = await mountPrint({ rel: "notes/a.md", theme: "dark", wide: false }, { closeWindow, print });
    await settle();
    expect(print).not.toHaveBeenCalled();

    // A diagram still being drawn holds the dialog back.
    const late = document.createElement("div");
    late.setAttribute("aria-busy", "true");
    $(".pm-doc")!.appendChild(late);
    // Asked twice while it settles, it opens one dialog.
    await press({ key: "p", ctrlKey: true });
    await settle();
    await press({ key: "p", ctrlKey: true });
    await settle();
    expect(print).not.toHaveBeenCalled();
    await act(async () => late.removeAttribute("aria-busy"));
    await settle();
    expect(print).toHaveBeenCalledTimes(1);

    await press({ key: "P", metaKey: true });
    await settle();
    expect(print).toHaveBeenCalledTimes(2);
    expect(pagePrint).not.toHaveBeenCalled();

    await press({ key: "Escape" });
    await settle();
    expect(closeWindow).toHaveBeenCalledTimes(1);
    expect(pageClose).toHaveBeenCalledTimes(1);
  });
});
