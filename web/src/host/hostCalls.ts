// Calls that only make sense inside the reader: change watching, dropped
// files, the native window's title and zoom. They bypass the error mapping;
// each caller decides what a failure means.
import { bindInvoke, hostBridge, listen, type HostBridge, type PaperChoice } from "./bridge";
import type { CommandAnswer } from "./protocol";

export interface HostCalls {
  watchDoc(rel: string): Promise<unknown>;
  watchRoot(): Promise<unknown>;
  /** A root-relative path to open, or null. */
  openDropped(path: string): Promise<CommandAnswer<"open_dropped">>;
  onDocChanged(handler: () => void): () => void;
  onTreeChanged(handler: () => void): () => void;
  /** A file below the root was written in place (the root watcher's word). */
  onFilesChanged(handler: () => void): () => void;
  /** The host's note when the watch limit leaves folders unwatched. */
  onWatchLimit(handler: (note: string) => void): () => void;
  onFileDrop(handler: (paths: string[]) => void): () => void;
  setTitle(title: string): Promise<unknown>;
  setZoom(level: number): Promise<unknown>;
  closeWindow(): Promise<unknown>;
  /** Opens the print dialog for this window's page, set up for this paper when given. */
  print(paper?: PaperChoice): Promise<unknown>;
}

export function bindHostCalls(bridge: HostBridge): HostCalls {
  const invoke = bindInvoke(bridge);
  return {
    watchDoc: (rel) => invoke("watch_doc", { rel }),
    watchRoot: () => invoke("watch_root", {}),
    openDropped: (path) => invoke("open_dropped", { path }),
    onDocChanged: (handler) => listen(bridge, "doc-changed", handler),
    onTreeChanged: (handler) => listen(bridge, "tree-changed", handler),
    onFilesChanged: (handler) => listen(bridge, "files-changed", handler),
    onWatchLimit: (handler) => bridge.listen("watch-limit", (note) => typeof note === "string" && handler(note)),
    onFileDrop: (handler) => bridge.shell.onFileDrop(handler),
    setTitle: (title) => bridge.shell.setTitle(title),
    setZoom: (level) => bridge.shell.setZoom(level),
    closeWindow: () => bridge.shell.closeWindow(),
    print: (paper) => bridge.shell.print(paper),
  };
}

/** The host-only calls of this page, or null outside the reader. */
export function pageHostCalls(): HostCalls | null {
  const bridge = hostBridge();
  return bridge ? bindHostCalls(bridge) : null;
}
