// The page's view of the host bridge that the reader injects at document
// start. A plain browser has none: `hostBridge()` then answers null.
import type { CommandAnswer, CommandArgs, CommandName, HostEvent, Invoke } from "./protocol";

/** The paper a print is set up for. */
export interface PaperChoice {
  paper: "a4" | "letter";
  margins: "normal" | "narrow";
}

export interface FileFilterSpec {
  name: string;
  extensions: string[];
}

export interface ShellOperations {
  openFolder(options?: { title?: string }): Promise<string | null>;
  openFile(options?: { title?: string; filters?: FileFilterSpec[] }): Promise<string | null>;
  saveFile(options: { title?: string; defaultName: string; filters?: FileFilterSpec[] }): Promise<string | null>;
  message(options: { title: string; text: string; buttons: string[]; defaultButton?: number }): Promise<number>;
  setTitle(title: string): Promise<null>;
  // The whole page's zoom (the interface scale), 0.25 … 5.
  setZoom(level: number): Promise<null>;
  closeWindow(): Promise<null>;
  // Opens the print dialog for the page (or, in automated tests, prints to a
  // file), its page set up for the paper and margins when they are given.
  print(paper?: PaperChoice): Promise<null>;
  onFileDrop(handler: (paths: string[]) => void): () => void;
}

// What the injected script defines: untyped, since its answers are parsed
// JSON. Page code reaches commands only through `bindInvoke` and events only
// through `listen`, which hold the contract.
export interface HostBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  shell: ShellOperations;
}

declare global {
  interface Window {
    __PM_HOST__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | null {
  return typeof window !== "undefined" && window.__PM_HOST__ ? window.__PM_HOST__ : null;
}

// The one place an answer from the wire takes its declared type: the host
// answers each command with the shape `Commands` names for it.
export function bindInvoke(bridge: Pick<HostBridge, "invoke">): Invoke {
  return <C extends CommandName>(cmd: C, args: CommandArgs<C>) => bridge.invoke(cmd, args) as Promise<CommandAnswer<C>>;
}

export function listen(bridge: Pick<HostBridge, "listen">, event: HostEvent, handler: () => void): () => void {
  return bridge.listen(event, () => handler());
}
