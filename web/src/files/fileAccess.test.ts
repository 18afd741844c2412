import { describe, expect, it } from "vitest";
import { bindInvoke } from "../host/bridge";
import { createFileAccess, OutOfRootError, type Transport } from "./fileAccess";
import { FIRST_PART_BYTES } from "./textInParts";

// Answers arrive raw, as over the wire, so a case can hand back any shape.
function recorder(answer: (cmd: string) => unknown) {
  const sent: { cmd: string; args: unknown }[] = [];
  const dialogs: unknown[] = [];
  const transport: Transport = {
    invoke: bindInvoke({
      invoke: async (cmd, args) => {
        sent.push({ cmd, args });
        return answer(cmd);
      },
    }),
    openFolder: async (o) => (dialogs.push(["folder", o]), answer("openFolder")),
    openFile: async (o) => (dialogs.push(["file", o]), answer("openFile")),
  };
  return { files: createFileAccess(transport, false), sent, dialogs };
}

const failWith = (text: unknown) => () => {
  throw text;
};

describe("host error mapping", () => {
  it.each([
    ["out_of_root", "readText", ["a/b.md"], 'Refused: "a/b.md" is outside the document folder.'],
    ["broker: out_of_root (after join)", "stat", ["../x.md"], 'Refused: "../x.md" is outside the document folder.'],
    ["out_of_root", "openPath", ["/elsewhere"], 'Refused: "/elsewhere" is outside the document folder.'],
    ["out_of_root", "resolveLink", ["a.md", "../b.md"], 'Refused: "" is outside the document folder.'],
  ] as const)("%j from %s becomes OutOfRootError", async (text, op, args, message) => {
    const { files } = recorder(failWith(text));
    const call = (files as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[op](...args);
    const error = await call.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(OutOfRootError);
    expect((error as Error).name).toBe("OutOfRootError");
    expect((error as Error).message).toBe(message);
  });

  it.each(["not_found", "io: Permission denied (os error 13)", "bad_path", "Out_Of_Root"])(
    "keeps %j as a plain error with the host's text",
    async (text) => {
      const { files } = recorder(failWith(text));
      const error = await files.openPath("/x").catch((e: unknown) => e);
      expect(error).not.toBeInstanceOf(OutOfRootError);
      expect((error as Error).message).toBe(text);
    },
  );

  it.each([
    ["unsupported_type", "not a picture type the reader can show"],
    ["out_of_root", 'Refused: "pics/scan.tiff" is outside the document folder.'],
    ["not_found", "not_found"],
  ])("a picture refused with %j reads %j", async (text, message) => {
    const { files } = recorder(failWith(text));
    const error = await files.assetUrl("pics/scan.tiff").catch((e: unknown) => e);
    expect(error instanceof OutOfRootError).toBe(text === "out_of_root");
    expect((error as Error).message).toBe(message);
  });

  it("turns a thrown Error into its message", async () => {
    const { files } = recorder(failWith(new Error("no_root")));
    await expect(files.readText("a.md")).rejects.toThrow(/^no_root$/);
  });
});

describe("remembered root", () => {
  it("gates tree, search and backlinks until get_init names a root, and again after a null root", async () => {
    let root: string | null = null;
    const part = { text: "", size: 0, modifiedMs: null, next: 0 };
    const { files, sent } = recorder((cmd) => (cmd === "get_init" ? { root, initialDoc: null } : cmd === "fs_tree" ? { rel: "" } : cmd === "fs_read_part" ? part : []));
    expect(await files.tree(true)).toBeNull();
    expect(await files.searchFolder("ab", false)).toBeNull();
    expect(await files.backlinks("a.md")).toBeNull();
    await files.readText("a.md");
    await files.stat("a.md");
    expect(sent.map((s) => s.cmd)).toEqual(["fs_read_part", "fs_stat"]);

    root = "/notes";
    await files.getInit();
    expect(await files.rootPath()).toBe("/notes");
    await files.tree(1 as unknown as boolean);
    await files.searchFolder("ab", "" as unknown as boolean);
    await files.backlinks("a.md");
    expect(sent.slice(2)).toEqual([
      { cmd: "get_init", args: {} },
      { cmd: "fs_tree", args: { includeData: true } },
      { cmd: "fs_search", args: { query: "ab", includeData: false } },
      { cmd: "fs_backlinks", args: { rel: "a.md" } },
    ]);

    root = null;
    await files.getInit();
    expect(await files.tree(false)).toBeNull();
    expect(sent.map((s) => s.cmd).slice(6)).toEqual(["get_init"]);
  });

  it("sends every other operation with exactly its argument object", async () => {
    const { files, sent } = recorder(() => null);
    await files.recents();
    await files.addRecent("doc", "/n/a.md");
    await files.openPath("/n");
    await files.resolveLink("a.md", "b.md");
    await files.openExternal("https://x.org");
    await files.exportHtml("a.html", "<p>");
    await files.exportHtml("b.html", "<p>", "notes/b.md");
    await files.printDocument("a.md", "dark", true);
    await files.assetUrl("p.png");
    expect(sent).toEqual([
      { cmd: "recent_list", args: {} },
      { cmd: "recent_add", args: { kind: "doc", path: "/n/a.md" } },
      { cmd: "open_path", args: { path: "/n" } },
      { cmd: "resolve_link", args: { docRel: "a.md", href: "b.md" } },
      { cmd: "open_external", args: { url: "https://x.org" } },
      { cmd: "export_html", args: { defaultName: "a.html", html: "<p>" } },
      { cmd: "export_html", args: { defaultName: "b.html", html: "<p>", docRel: "notes/b.md" } },
      { cmd: "open_print_window", args: { rel: "a.md", theme: "dark", wide: true } },
      { cmd: "fs_asset", args: { rel: "p.png" } },
    ]);
  });
});

describe("reading a file", () => {
  it("shares one read among those asking in the same task, and reads again when asked later", async () => {
    const { files, sent } = recorder(() => ({ text: "text", size: 4, modifiedMs: 1, next: 4 }));
    const together = await Promise.all([files.readText("a.md"), files.readTextInParts!("a.md").whole, files.readText("b.md")]);
    expect(together).toEqual(["text", "text", "text"]);
    expect(await files.readText("a.md")).toBe("text");
    const first = { offset: 0, length: FIRST_PART_BYTES };
    expect(sent).toEqual([
      { cmd: "fs_read_part", args: { rel: "a.md", ...first } },
      { cmd: "fs_read_part", args: { rel: "b.md", ...first } },
      { cmd: "fs_read_part", args: { rel: "a.md", ...first } },
    ]);
  });
});

describe("pickers", () => {
  it.each([
    ["/home/me/notes", "/home/me/notes"],
    [["/home/me/notes"], "/home/me/notes"],
    [null, null],
    ["", null],
    [["/a", "/b"], null],
    [{ path: "/a" }, null],
    [-1, null],
  ])("answer %j gives %j", async (answer, expected) => {
    const { files } = recorder(() => answer);
    expect(await files.pickFolder()).toBe(expected);
    expect(await files.pickFile()).toBe(expected);
  });

  it("offers only markdown files, and counts a failed dialog as a cancel", async () => {
    const { files, dialogs } = recorder(failWith("dialog broke"));
    expect(await files.pickFile()).toBeNull();
    expect(dialogs).toEqual([["file", { filters: [{ name: "Markdown", extensions: ["md", "markdown"] }] }]]);
  });
});

describe("development fixture", () => {
  it("serves a plain browser with records of the host's shapes", async () => {
    const { pageServices } = await import("./page");
    const { files, host } = pageServices();
    expect([files.isMock, host]).toEqual([true, null]);
    const info = await files.getInit();
    expect(info).toEqual({ root: "/demo/notes", initialDoc: null });
    const tree = (await files.tree(false))!;
    expect(tree.children!.map((c) => [c.name, c.isDir])).toEqual([
      ["guides", true],
      ["notes", true],
      ["changelog.md", false],
      ["index.md", false],
    ]);
    expect(await files.stat("index.md")).toMatchObject({ size: expect.any(Number), modifiedMs: expect.any(Number) });
    await expect(files.readText("../x.md")).rejects.toThrow('Refused: "../x.md" is outside the document folder.');
    await expect(files.readText("nope.md")).rejects.toThrow(/^not_found$/);
    expect((await files.searchFolder("setup", false))!.map((r) => r.rel)).toEqual(["guides/setup.md", "index.md"]);
    expect((await files.backlinks("guides/setup.md"))!.map((b) => b.rel)).toEqual(["index.md"]);
  });
});
