import { describe, expect, it, vi } from "vitest";
import type { HostBridge } from "./bridge";
import { bindHostCalls } from "./hostCalls";

describe("host-only calls", () => {
  it("send their commands unmapped and hand back each subscription's unsubscribe", async () => {
    const offs = { "doc-changed": vi.fn(), "tree-changed": vi.fn(), "files-changed": vi.fn(), drop: vi.fn() };
    const bridge = {
      invoke: vi.fn(async (cmd: string) => {
        if (cmd === "open_dropped") throw "out_of_root";
        return null;
      }),
      listen: vi.fn((event: "doc-changed" | "tree-changed" | "files-changed", handler: (p: unknown) => void) => (handler("payload"), offs[event])),
      shell: { setTitle: vi.fn(async () => null), setZoom: vi.fn(async () => null), closeWindow: vi.fn(async () => null), onFileDrop: vi.fn(() => offs.drop) },
    } as unknown as HostBridge;
    const host = bindHostCalls(bridge);
    await host.watchDoc("a/b.md");
    await host.watchRoot();
    await expect(host.openDropped("/x/y.md")).rejects.toBe("out_of_root");
    expect(vi.mocked(bridge.invoke).mock.calls).toEqual([
      ["watch_doc", { rel: "a/b.md" }],
      ["watch_root", {}],
      ["open_dropped", { path: "/x/y.md" }],
    ]);
    const seen: unknown[] = [];
    const handler = (...args: unknown[]) => seen.push(args);
    expect(host.onDocChanged(handler)).toBe(offs["doc-changed"]);
    expect(host.onTreeChanged(handler)).toBe(offs["tree-changed"]);
    expect(host.onFilesChanged(handler)).toBe(offs["files-changed"]);
    expect(seen).toEqual([[], [], []]);
    expect(host.onFileDrop(() => {})).toBe(offs.drop);
    await host.setTitle("a.md — parchlet-markdown");
    await host.setZoom(1.25);
    expect(bridge.shell.setTitle).toHaveBeenCalledWith("a.md — parchlet-markdown");
    expect(bridge.shell.setZoom).toHaveBeenCalledWith(1.25);
  });
});
