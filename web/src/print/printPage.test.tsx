import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FixtureHost } from "../files/fixture";
import type { HostCalls } from "../host/hostCalls";
import { settle } from "../testing/mountApp";
import { PrintPage } from "./PrintPage";
import { readPrintParams, type PrintParams } from "./params";

describe("print parameters", () => {
  it.each([
    [undefined, { rel: "", theme: "light", wide: false, pdf: false }],
    [{ rel: "a.md", pdf: true }, { rel: "a.md", theme: "light", wide: false, pdf: true }],
    [{ rel: "a.md", pdf: "true" }, { rel: "a.md", theme: "light", wide: false, pdf: false }],
    [null, { rel: "", theme: "light", wide: false, pdf: false }],
    [{ rel: 'a "b" \\ c.md', theme: "dark", wide: true, pdf: false }, { rel: 'a "b" \\ c.md', theme: "dark", wide: true, pdf: false }],
    [{ rel: "x.md", theme: "sepia", wide: "true" }, { rel: "x.md", theme: "light", wide: false, pdf: false }],
    [{ rel: 7, theme: "Dark", wide: 1 }, { rel: "", theme: "light", wide: false, pdf: false }],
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

async function mountPrint(params: PrintParams, host: Partial<HostCalls> | null = null, cancelSave = false) {
  const fixture = new FixtureHost({ files: FILES });
  fixture.cancelSave = cancelSave;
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
    const { fixture, $ } = await mountPrint({ rel: "notes/a.md", theme: "light", wide: true, pdf: false });
    expect($(".pm-doc__status")?.textContent).toBe("Preparing…");
    expect($(".pm-doc")?.getAttribute("aria-busy")).toBe("true");
    await settle();
    expect(fixture.calls.map((c) => c.cmd)).toEqual(["get_init", "fs_read_part", "fs_tree"]);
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
    const { $ } = await mountPrint({ rel: "data/x.json", theme: "light", wide: false, pdf: false });
    await settle();
    expect($(".pm-dataview")).toBeNull();
    expect($(".pm-doc p")?.textContent).toBe('{ "a": 1 }');
  });

  it("shows only the message when the document cannot be read, and Close still works", async () => {
    const closeWindow = vi.fn(() => Promise.resolve(null));
    const { $, container } = await mountPrint({ rel: "gone.md", theme: "light", wide: false, pdf: false }, { closeWindow });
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
    const { $ } = await mountPrint({ rel: "notes/a.md", theme: "dark", wide: false, pdf: false }, { closeWindow, print });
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

  it("opened to export, asks for the PDF once the document is shown, with the settings and what it found", async () => {
    const closeWindow = vi.fn(() => Promise.resolve(null));
    window.localStorage.setItem("pm.prefs", JSON.stringify({ printPaper: "letter", printMargins: "narrow", printOutline: false }));
    const { fixture, $ } = await mountPrint({ rel: "notes/a.md", theme: "light", wide: false, pdf: true }, { closeWindow });
    await settle();
    const call = fixture.calls.find((c) => c.cmd === "export_pdf");
    expect(call?.args).toMatchObject({
      defaultName: "a.pdf",
      docRel: "notes/a.md",
      job: { paper: "letter", margins: "narrow", outline: false, pageNumbers: true, headTitle: "Field day", title: "Field day" },
    });
    expect((call?.args.job as { pieces: unknown[] }).pieces).toContainEqual(
      expect.objectContaining({ text: "Wind", level: 1, title: "Wind" }),
    );
    expect($(".pm-print__state")?.textContent).toBe(`Exported to ${fixture.root}/a.pdf`);
    expect(closeWindow).not.toHaveBeenCalled();
    expect(fixture.calls.filter((c) => c.cmd === "export_pdf")).toHaveLength(1);
    window.localStorage.removeItem("pm.prefs");
  });

  it("opened to export, closes when the save dialog is cancelled; the bar's button exports on request", async () => {
    const closeWindow = vi.fn(() => Promise.resolve(null));
    await mountPrint({ rel: "notes/a.md", theme: "light", wide: false, pdf: true }, { closeWindow }, true);
    await settle();
    expect(closeWindow).toHaveBeenCalledTimes(1);

    const plain = await mountPrint({ rel: "notes/a.md", theme: "light", wide: false, pdf: false }, { closeWindow });
    await settle();
    expect(plain.fixture.calls.some((c) => c.cmd === "export_pdf")).toBe(false);
    const button = [...plain.container.querySelectorAll("button")].find((b) => b.textContent === "Export as PDF…")!;
    await act(async () => button.click());
    await settle();
    expect(plain.fixture.calls.filter((c) => c.cmd === "export_pdf")).toHaveLength(1);
  });

  it("changes the print settings in the shared record, keeping the rest of it", async () => {
    window.localStorage.setItem("pm.prefs", JSON.stringify({ theme: "dark", textScale: 1.5 }));
    const { $ } = await mountPrint({ rel: "notes/a.md", theme: "light", wide: false, pdf: false });
    await settle();
    const margins = [...$(".pm-print__settings")!.querySelectorAll("select")][1];
    await act(async () => {
      margins.value = "narrow";
      margins.dispatchEvent(new Event("change", { bubbles: true }));
    });
    const stored = JSON.parse(window.localStorage.getItem("pm.prefs")!);
    expect(stored).toMatchObject({ theme: "dark", textScale: 1.5, printMargins: "narrow" });
    window.localStorage.removeItem("pm.prefs");
  });
});
