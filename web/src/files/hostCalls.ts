// Calls that only make sense inside the reader: change watching, dropped
// files, the native window's title and zoom. They bypass the error mapping;
// each caller decides what a failure means.
import { hostBridge, type HostBridge } from "../host/bridge";

export interface HostCalls {
  watchDoc(rel: string): Promise<unknown>;
  watchRoot(): Promise<unknown>;
  /** A root-relative path to open, or null. */
  openDropped(path: string): Promise<string | null>;
  onDocChanged(handler: () => void): () => void;
  onTreeChanged(handler: () => void): () => void;
  /** The host's note when the watch limit leaves folders unwatched. */
  onWatchLimit(handler: (note: string) => void): () => void;
  onFileDrop(handler: (paths: string[]) => void): () => void;
  setTitle(title: string): Promise<unknown>;
  setZoom(level: number): Promise<unknown>;
  closeWindow(): Promise<unknown>;
}

export function bindHostCalls(bridge: HostBridge): HostCalls {
  return {
    watchDoc: (rel) => bridge.invoke("watch_doc", { rel }),
    watchRoot: () => bridge.invoke("watch_root", {}),
    openDropped: (path) => bridge.invoke("open_dropped", { path }) as Promise<string | null>,
    onDocChanged: (handler) => bridge.listen("doc-changed", () => handler()),
    onTreeChanged: (handler) => bridge.listen("tree-changed", () => handler()),
    onWatchLimit: (handler) => bridge.listen("watch-limit", (note) => typeof note === "string" && handler(note)),
    onFileDrop: (handler) => bridge.shell.onFileDrop(handler),
    setTitle: (title) => bridge.shell.setTitle(title),
    setZoom: (level) => bridge.shell.setZoom(level),
    closeWindow: () => bridge.shell.closeWindow(),
  };
}

/** The host-only calls of this page, or null outside the reader. */
export function pageHostCalls(): HostCalls | null {
  const bridge = hostBridge();
  return bridge ? bindHostCalls(bridge) : null;
}
