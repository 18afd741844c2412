import { describe, expect, it, vi } from "vitest";
import { act } from "react";
import { CodeBlock } from "./CodeBlock";
import { highlightCode } from "../engine-highlight";
import { makeContext, mount } from "../testing";

describe("highlighting", () => {
  it.each([
    ["ts", "const a: number = 1;", true],
    ["TypeScript", "let x = 1", true],
    ["html", "<b>x</b>", true],
    ["yml", "a: 1", true],
    ["brainfuck", "+++", false],
    [null, "const a = 1;\nlet b = 2;", false],
  ])("%j highlighted: %j", (lang, code, yes) => {
    expect(highlightCode(lang, code) !== null).toBe(yes);
  });

  it("labels and classes a known language, escapes unknown ones as plain text", async () => {
    const m = await mount(
      <>
        <CodeBlock lang="ts" code="const a: number = 1;" />
        <CodeBlock lang="zzz" code={"<b>not markup</b>\nline"} />
        <CodeBlock lang={null} code={"a\nb"} />
      </>,
    );
    const blocks = [...m.container.querySelectorAll(".pm-code")];
    expect(blocks.map((b) => b.querySelector(".pm-code__lang")!.textContent)).toEqual(["ts", "zzz", "text"]);
    const codes = blocks.map((b) => b.querySelector("pre > code")!);
    expect(codes[0].className).toBe("hljs language-ts");
    expect(codes[0].querySelector(".hljs-keyword")?.textContent).toBe("const");
    expect(codes[1].className).toBe("hljs");
    expect(codes[1].textContent).toBe("<b>not markup</b>\nline");
    expect(codes[1].children).toHaveLength(0);
    m.unmount();
  });
});

describe("copy", () => {
  it("marks the block copied and remembers it for the same document only", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const block = <CodeBlock lang="sh" code="echo copied-once" />;
    const a = await mount(block, makeContext({ docRel: "a.md" }));
    const button = () => a.container.querySelector("button")!;
    expect([button().textContent, button().getAttribute("aria-label")]).toEqual(["Copy", "Copy code"]);
    await act(async () => button().click());
    expect(writeText).toHaveBeenCalledWith("echo copied-once");
    expect([button().textContent, button().className]).toEqual(["✓ Copied", "pm-code__copy is-copied"]);
    expect(button().getAttribute("aria-label")).toBe("Copied to clipboard");
    a.unmount();

    const again = await mount(block, makeContext({ docRel: "a.md" }));
    expect(again.container.querySelector("button")!.textContent).toBe("✓ Copied");
    const other = await mount(block, makeContext({ docRel: "b.md" }));
    expect(other.container.querySelector("button")!.textContent).toBe("Copy");
  });

  it("shows nothing when the clipboard refuses", async () => {
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: () => Promise.reject(new Error("denied")) },
      configurable: true,
    });
    const m = await mount(<CodeBlock lang="sh" code="echo refused" />);
    await act(async () => m.container.querySelector("button")!.click());
    expect(m.container.querySelector("button")!.textContent).toBe("Copy");
  });
});
