import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { mountApp } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

const DOC = [
  "[raw](#custom) [prefixed](#user-content-custom) [heading](#日本語の見出し) [nowhere](#gone)",
  "",
  "# 日本語の見出し",
  "",
  '<a id="custom"></a>Target',
].join("\n");

describe("in-page links", () => {
  it("land on raw HTML ids without their prefix and on headings in any script", async () => {
    const app = (mounted = await mountApp(new FixtureHost({ files: { "a.md": DOC }, initialDoc: "a.md" })));
    const pane = app.$(".pm-reader")!;
    // Load completion runs on the next frame and sets the offset it restores.
    await act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    // jsdom lays nothing out: the targets say where they are.
    const place = (el: Element | null, top: number) => {
      expect(el).not.toBeNull();
      el!.getBoundingClientRect = () => ({ top }) as DOMRect;
    };
    place(app.$("h1"), 300);
    place(app.$("#user-content-custom"), 500);

    const follow = async (text: string) => {
      pane.scrollTop = 0;
      const click = new MouseEvent("click", { bubbles: true, cancelable: true });
      await act(async () => {
        app.byText(".pm-doc a", text)!.dispatchEvent(click);
      });
      return [click.defaultPrevented, pane.scrollTop];
    };
    expect(await follow("raw")).toEqual([true, 488]);
    expect(await follow("prefixed")).toEqual([true, 488]);
    expect(await follow("heading")).toEqual([true, 288]);
    // Nothing to land on: the web view keeps the click.
    expect(await follow("nowhere")).toEqual([false, 0]);
  });
});
