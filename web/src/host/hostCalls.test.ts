// The host-only calls bound over the script the reader injects, as in the
// reader: what reaches the host for each call, and what the page hears back.
import { describe, expect, it } from "vitest";
import { installBridge, type Posted } from "../testing/pageBridge";
import { bindHostCalls } from "./hostCalls";

const refusing = (text: string) => async (msg: Posted) => {
  if (msg.cmd) throw text;
  return "null";
};

describe("host-only calls", () => {
  it("reach the host as the command table names them, and answer the host's own refusal unmapped", async () => {
    const { bridge, posted } = installBridge(async (msg) => (msg.cmd === "open_dropped" ? JSON.stringify("notes/a.md") : "null"));
    const host = bindHostCalls(bridge);
    await host.watchDoc("a/b.md");
    await host.watchRoot();
    await expect(host.openDropped("/x/notes/a.md")).resolves.toBe("notes/a.md");
    await host.print();
    await host.print({ paper: "letter", margins: "narrow" });
    await host.setZoom(1.25);
    expect(posted).toEqual([
      { cmd: "watch_doc", args: { rel: "a/b.md" } },
      { cmd: "watch_root", args: {} },
      { cmd: "open_dropped", args: { path: "/x/notes/a.md" } },
      { shell: "print", args: {} },
      { shell: "print", args: { paper: "letter", margins: "narrow" } },
      { shell: "set_zoom", args: { level: 1.25 } },
    ]);

    const refused = bindHostCalls(installBridge(refusing("out_of_root")).bridge);
    await expect(refused.openDropped("/elsewhere/a.md")).rejects.toBe("out_of_root");
    await expect(refused.watchDoc("gone.md")).rejects.toBe("out_of_root");
  });

  it("hear each host event until they unsubscribe, without its payload, and only a written watch-limit note", () => {
    const { bridge } = installBridge(async () => "null");
    const host = bindHostCalls(bridge);
    const heard: unknown[][] = [];
    const offDoc = host.onDocChanged((...args: unknown[]) => heard.push(["doc", ...args]));
    host.onTreeChanged((...args: unknown[]) => heard.push(["tree", ...args]));
    host.onFilesChanged((...args: unknown[]) => heard.push(["files", ...args]));
    host.onWatchLimit((note) => heard.push(["limit", note]));
    const offDrop = host.onFileDrop((paths) => heard.push(["drop", paths]));

    bridge.__dispatch("doc-changed", { rel: "a.md" });
    bridge.__dispatch("tree-changed", null);
    bridge.__dispatch("files-changed", ["a.md"]);
    bridge.__dispatch("watch-limit", { count: 3 });
    bridge.__dispatch("watch-limit", "3 folders are not watched.");
    bridge.__drop(["/x/a.md", "/x/b.md"]);
    offDoc();
    offDrop();
    bridge.__dispatch("doc-changed", null);
    bridge.__drop(["/x/c.md"]);

    expect(heard).toEqual([
      ["doc"],
      ["tree"],
      ["files"],
      ["limit", "3 folders are not watched."],
      ["drop", ["/x/a.md", "/x/b.md"]],
    ]);
  });
});
