// The script the reader injects into every page, run against a stand-in
// for WebKit's message handler: the contract the interface and the
// end-to-end tests stand on.
import { describe, expect, it, vi } from "vitest";
import { COMMAND_NAMES, HOST_EVENTS, type InitInfo } from "./protocol";
import { bindInvoke, hostBridge } from "./bridge";
import { installBridge, onlySource } from "../testing/pageBridge";

// The dispatch table is the one file that registers commands by name.
const commandTable = onlySource("command table", (_path, text) => /\bcommand\("\w+"/.test(text));
const hostEvents = onlySource("host event list", (path) => path.endsWith("/host_events.hpp"));

describe("page bridge", () => {
  it("sends commands with their argument object and parses the JSON answer", async () => {
    const { bridge: host, posted } = installBridge(async () => JSON.stringify({ root: "/notes", initialDoc: null }));
    await expect(host.invoke("get_init")).resolves.toEqual({ root: "/notes", initialDoc: null });
    await host.invoke("fs_tree", { includeData: true });
    expect(posted).toEqual([
      { cmd: "get_init", args: {} },
      { cmd: "fs_tree", args: { includeData: true } },
    ]);
  });

  it("rejects with the host's error text, whatever form the engine gives it", async () => {
    const { bridge: host } = installBridge(async (msg) => {
      if (msg.cmd === "a") throw new Error("out_of_root");
      throw "not_found";
    });
    await expect(host.invoke("a", {})).rejects.toBe("out_of_root");
    await expect(host.invoke("b", {})).rejects.toBe("not_found");
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(host.invoke("c", cyclic)).rejects.toMatch(/circular|cyclic/i);
  });

  it("delivers events to every listener until it unsubscribes, past a throwing one", () => {
    const { bridge: host } = installBridge(async () => "null");
    const seen: string[] = [];
    vi.spyOn(console, "error").mockImplementation(() => {});
    host.listen("tree-changed", () => {
      throw new Error("listener bug");
    });
    const off = host.listen("tree-changed", (p) => seen.push(`a:${p}`));
    host.listen("doc-changed", () => seen.push("doc"));
    host.__dispatch("tree-changed", null);
    off();
    host.__dispatch("tree-changed", null);
    host.__dispatch("doc-changed", null);
    expect(seen).toEqual(["a:null", "doc"]);

    const drops: string[][] = [];
    const stop = host.shell.onFileDrop((paths) => drops.push(paths));
    host.__drop(["/x/a.md", "/x/b.md"]);
    stop();
    host.__drop(["/x/c.md"]);
    expect(drops).toEqual([["/x/a.md", "/x/b.md"]]);
  });

  it("carries the shell's own operations on the same channel", async () => {
    const { bridge, posted } = installBridge(async () => JSON.stringify("/home/me/notes"));
    const shell = bridge.shell;
    await expect(shell.openFolder()).resolves.toBe("/home/me/notes");
    await shell.openFile({ filters: [{ name: "Markdown", extensions: ["md", "markdown"] }] });
    await shell.setTitle("a.md — parchlet-markdown");
    expect(posted).toEqual([
      { shell: "open_folder", args: {} },
      { shell: "open_file", args: { filters: [{ name: "Markdown", extensions: ["md", "markdown"] }] } },
      { shell: "set_title", args: { title: "a.md — parchlet-markdown" } },
    ]);
  });
});

describe("protocol", () => {
  it("names the same commands, in the same order, as the host's command table", () => {
    const hostNames = [...commandTable.matchAll(/command\("(\w+)"/g)].map((m) => m[1]);
    expect(hostNames).toEqual([...COMMAND_NAMES]);
  });

  it("types each command's arguments and answer by its name", async () => {
    const invoke = bindInvoke({ invoke: async () => "rooted" });
    const answer: "rooted" | "spawned" = await invoke("open_path", { path: "/notes" });
    expect(answer).toBe("rooted");
    // @ts-expect-error fs_read_text takes a root-relative `rel`, not a `path`
    await invoke("fs_read_text", { path: "a.md" });
    // @ts-expect-error open_print_window needs its theme and width too
    await invoke("open_print_window", { rel: "a.md" });
    // @ts-expect-error no host command has this name
    await invoke("fs_read", { rel: "a.md" });
    // @ts-expect-error open_path answers a word, not the start-up record
    const wrong: InitInfo = await invoke("open_path", { path: "/notes" });
    expect(wrong).toBe("rooted");
  });

  it("names the same events as the host", () => {
    const hostNames = [...hostEvents.matchAll(/\[\] = "([a-z-]+)";/g)].map((m) => m[1]);
    expect(hostNames).toEqual([...HOST_EVENTS]);
  });

  it("finds no bridge in a plain browser", () => {
    expect(hostBridge()).toBeNull();
  });
});
