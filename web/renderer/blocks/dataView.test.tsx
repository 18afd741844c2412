import { describe, expect, it } from "vitest";
import { act } from "react";
import { DataView, lineCount } from "./DataView";
import { dataFormatForPath, detectDataFormat } from "../dataFormat";
import { MarkdownView } from "../MarkdownView";
import { makeContext, mount, mountComplete, renderMarkdown } from "../testing";

const jsonLines = (n: number) => JSON.stringify(Object.fromEntries(Array.from({ length: n - 2 }, (_, i) => [`k${i}`, i])), null, 2);

describe("format detection", () => {
  it.each([
    ["json", "not json at all", "json"],
    [" YML ", "", "yaml"],
    ["toml", "a = 1", "toml"],
    ["python", '{"a": 1}', null],
    [null, '  {"name": "x", "n": [1, 2]}', "json"],
    [null, "[1, 2, 3]", "json"],
    // Undeclared text that merely parses as YAML or TOML stays code: it is
    // as likely a log or a tool's output as data.
    [null, 'name = "x"\nsize = 3', null],
    [null, "[server]\nport = 80", null],
    [null, "key: value\nlist:\n  - a", null],
    [null, "Error: connection refused\n    at connect (net.js:10:5)", null],
    [null, "Name: requests\nVersion: 2.10\nLocation: /usr/lib", null],
    [null, "\"just a string\"", null],
    [null, "- a\n- b", null],
    [null, "Just some prose: with a colon inside it\nand more words", null],
    [null, "plain prose\nover two lines", null],
    [null, "{ broken json", null],
    [null, "# comment: not a key\nx", null],
  ])("%j with %j gives %j", (lang, text, format) => {
    expect(detectDataFormat(lang, text)).toBe(format);
  });

  it.each([
    ["a/b/config.JSON", "json"],
    ["x.yml", "yaml"],
    ["x.yaml", "yaml"],
    ["Cargo.toml", "toml"],
    ["notes.txt", null],
    ["README", null],
  ])("file %j is %j", (path, format) => {
    expect(dataFormatForPath(path)).toBe(format);
  });
});

describe("DataView", () => {
  const bar = (el: HTMLElement) => el.querySelector(".pm-dataview__bar")!;
  const body = (el: HTMLElement) => el.querySelector(".pm-dataview__body pre code")!.textContent;
  const tabs = (el: HTMLElement) => [...el.querySelectorAll<HTMLButtonElement>(".pm-dataview__tab")];

  it("pretty-prints compact JSON and shows the raw line on request", async () => {
    const m = await mount(<DataView text='{"a":1,"b":[true,null]}' format="json" />);
    expect(bar(m.container).querySelector(".pm-dataview__fmt")!.textContent).toBe("JSON");
    expect(body(m.container)).toBe('{\n  "a": 1,\n  "b": [\n    true,\n    null\n  ]\n}\n');
    const [pretty, raw] = tabs(m.container);
    expect([pretty.className, pretty.getAttribute("aria-pressed"), pretty.title]).toEqual([
      "pm-dataview__tab is-on",
      "true",
      "Pretty-printed in the native format",
    ]);
    await act(async () => raw.click());
    expect(body(m.container)).toBe('{"a":1,"b":[true,null]}');
    expect(raw.className).toBe("pm-dataview__tab is-on");
    expect(raw.title).toBe("Exactly as supplied");
    m.unmount();
  });

  it.each([
    ["yaml", "a: [1, 2\nb: c", /.+/],
    ["yaml", "", /empty/],
    ["yaml", "a: 1\n---\nb: 2", /single document/],
    ["toml", "a = ", /.+/],
  ] as const)("%s that does not parse shows the note and the text", async (format, text, msg) => {
    const m = await mount(<DataView text={text} format={format} />);
    const err = m.container.querySelector(".pm-dataview__err")!;
    expect(err.textContent).toBe("couldn't parse — showing raw");
    expect(err.getAttribute("title")).toMatch(msg);
    expect(m.container.querySelector(".pm-dataview__toggle")).toBeNull();
    expect(body(m.container)).toBe(text);
    m.unmount();
  });

  it.each([
    ["json", '{"big":12345678901234567890,"v":1.50,"e":1e400,"s":"caf\\u00e9"}',
      '{\n  "big": 12345678901234567890,\n  "v": 1.50,\n  "e": 1e400,\n  "s": "caf\\u00e9"\n}\n'],
    ["json", '[[],{},[{"a":[-0.0]}]]', '[\n  [],\n  {},\n  [\n    {\n      "a": [\n        -0.0\n      ]\n    }\n  ]\n]\n'],
    ["json", "\uFEFF{\"a\": 1}", '{\n  "a": 1\n}\n'],
    ["yaml", "Version: 2.10\nwhen: 2024-01-01\nbig: 12345678901234567890\nlist: [1.50, 0x1F, ~]",
      "Version: 2.10\nwhen: 2024-01-01\nbig: 12345678901234567890\nlist:\n  - 1.50\n  - 0x1F\n  - ~\n"],
    // TOML's writer would re-spell these, so Pretty shows them as written.
    ["toml", "v = 1.50\nn = 1_000\nd = 1979-05-27T07:32:00Z", "v = 1.50\nn = 1_000\nd = 1979-05-27T07:32:00Z"],
    // 64-bit integers beyond a double's exact range, at both ends, and in an array.
    ["toml", "big = 9223372036854775807\nlow = -9223372036854775808\nall = [9007199254740993, 1]",
      "big = 9223372036854775807\nlow = -9223372036854775808\nall = [ 9007199254740993, 1 ]\n"],
  ] as const)("pretty %s shows every value as written", async (format, text, pretty) => {
    const m = await mount(<DataView text={text} format={format} />);
    expect(m.container.querySelector(".pm-dataview__err")).toBeNull();
    expect(tabs(m.container)[0].className).toContain("is-on");
    expect(body(m.container)).toBe(pretty);
    m.unmount();
  });

  it.each([
    ["yaml", "# who owns it\nowner: ann", true],
    ["yaml", "key: x # why", true],
    ["toml", "# settings\nport = 80", true],
    ["yaml", 'color: "#fff"\nurl: http://x/#top', false],
    ["json", '{"a": "# not a comment"}', false],
  ] as const)("%s %j opens raw: %j", async (format, text, raw) => {
    const m = await mount(<DataView text={text} format={format} />);
    expect(tabs(m.container)[raw ? 1 : 0].className).toContain("is-on");
    if (raw) expect(body(m.container)).toBe(text);
    m.unmount();
  });

  it("keeps YAML key order and re-prints TOML", async () => {
    const y = await mount(<DataView text={"zeta: {b: 1, a: 2}\nalpha: x"} format="yaml" />);
    expect(body(y.container)).toBe("zeta:\n  b: 1\n  a: 2\nalpha: x\n");
    const t = await mount(<DataView text={'title="x"\n[owner]\nname="y"'} format="toml" />);
    expect(body(t.container)).toBe('title = "x"\n\n[owner]\nname = "y"\n');
  });

  it.each([
    [28, true, false],
    [29, true, true],
    [60, false, false],
  ])("%i lines, embedded %j: clipped %j", async (n, embedded, clipped) => {
    const text = jsonLines(n);
    expect(lineCount(text + "\n\n")).toBe(n);
    const m = await mount(<DataView text={text} format="json" embedded={embedded} />);
    expect(m.container.querySelector(".is-clipped") !== null).toBe(clipped);
    expect(m.container.querySelector(".pm-dataview__more") !== null).toBe(clipped);
    m.unmount();
  });

  it("expands a long embedded block and keeps the state across Pretty and Raw", async () => {
    const el = await renderMarkdown("```json\n" + JSON.stringify(JSON.parse(jsonLines(60))) + "\n```");
    const more = () => el.querySelector<HTMLButtonElement>(".pm-dataview__more");
    expect([more()!.textContent, more()!.getAttribute("aria-expanded")]).toEqual(["Show more — 60 lines", "false"]);
    await act(async () => more()!.click());
    expect([more()!.textContent, more()!.getAttribute("aria-expanded")]).toEqual(["Show less", "true"]);
    expect(el.querySelector(".is-clipped")).toBeNull();
    // The raw form is one line, so there is nothing to clip.
    await act(async () => tabs(el)[1].click());
    expect(more()).toBeNull();
    await act(async () => tabs(el)[0].click());
    expect(more()!.textContent).toBe("Show less");
  });

  it("names the format once, in its own bar, not again on the code frame", async () => {
    const el = await renderMarkdown('```json\n{"a": 1}\n```\n\n```ts\nlet a;\nlet b;\n```');
    expect([...el.querySelectorAll(".pm-dataview__fmt, .pm-code__lang")].map((e) => e.textContent)).toEqual(["JSON", "ts"]);
    expect(el.querySelector(".pm-dataview .pm-code__copy")?.textContent).toBe("Copy");
  });

  it("keeps an expanded block on the form it shows across a theme switch", async () => {
    const source = "```json\n" + jsonLines(60) + "\n```";
    const ctx = makeContext();
    const m = await mountComplete(source, ctx);
    const more = () => m.container.querySelector<HTMLButtonElement>(".pm-dataview__more")!;
    await act(async () => more().click());
    await act(async () => tabs(m.container)[1].click());
    await m.rerender(<MarkdownView source={source} />, { ...ctx, theme: "dark" });
    expect(more().textContent).toBe("Show less");
    expect(tabs(m.container)[1].className).toContain("is-on");
    m.unmount();
  });

  // The pretty form's indentation grows with the square of the depth: 6 KB
  // of 3,000 nested arrays would be 18 MB of spaces.
  it.each([
    ["json", "[".repeat(3000) + "]".repeat(3000), true],
    ["json", '{"a":'.repeat(101) + "1" + "}".repeat(101), true],
    ["json", "[".repeat(100) + "]".repeat(100), false],
    // js-yaml refuses more than 100 levels itself, as a parse error.
    ["toml", "a = " + "[".repeat(150) + "]".repeat(150), true],
  ] as const)("%s nested %#: raw with a note instead of pretty: %j", async (format, text, capped) => {
    const m = await mount(<DataView text={text} format={format} />);
    const note = m.container.querySelector(".pm-dataview__note");
    expect(note?.textContent ?? null).toBe(capped ? "too deeply nested to pretty-print — showing raw" : null);
    expect(m.container.querySelector(".pm-dataview__toggle") === null).toBe(capped);
    if (capped) expect(body(m.container)).toBe(text);
    m.unmount();
  });

  it("starts over at Pretty when the block changes", async () => {
    const m = await mount(<DataView text='{"a":1}' format="json" />);
    await act(async () => tabs(m.container)[1].click());
    await m.rerender(<DataView text='{"a":2}' format="json" />);
    expect(tabs(m.container)[0].className).toContain("is-on");
    m.unmount();
  });
});
