import { describe, expect, it } from "vitest";
import { act } from "react";
import { DataView, lineCount } from "./DataView";
import { dataFormatForPath, detectDataFormat } from "./dataFormat";
import { mount, renderMarkdown } from "./testing";

const jsonLines = (n: number) => JSON.stringify(Object.fromEntries(Array.from({ length: n - 2 }, (_, i) => [`k${i}`, i])), null, 2);

describe("format detection", () => {
  it.each([
    ["json", "not json at all", "json"],
    [" YML ", "", "yaml"],
    ["toml", "a = 1", "toml"],
    ["python", '{"a": 1}', null],
    [null, '  {"name": "x", "n": [1, 2]}', "json"],
    [null, "[1, 2, 3]", "json"],
    [null, 'name = "x"\nsize = 3', "toml"],
    [null, "[server]\nport = 80", "toml"],
    [null, "key: value\nlist:\n  - a", "yaml"],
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

  it("starts over at Pretty when the block changes", async () => {
    const m = await mount(<DataView text='{"a":1}' format="json" />);
    await act(async () => tabs(m.container)[1].click());
    await m.rerender(<DataView text='{"a":2}' format="json" />);
    expect(tabs(m.container)[0].className).toContain("is-on");
    m.unmount();
  });
});
