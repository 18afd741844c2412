// The page's view of the host bridge that the reader injects at document
// start. A plain browser has none: `hostBridge()` then answers null.
import type { CommandName, Commands, HostEvent } from "./protocol";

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
  onFileDrop(handler: (paths: string[]) => void): () => void;
}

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

// Typed call of one host command; rejects with the host's error text.
export function invoke<C extends CommandName>(
  bridge: HostBridge,
  cmd: C,
  args: Commands[C]["args"],
): Promise<Commands[C]["answer"]> {
  return bridge.invoke(cmd, args) as Promise<Commands[C]["answer"]>;
}

export function listen(bridge: HostBridge, event: HostEvent, handler: () => void): () => void {
  return bridge.listen(event, () => handler());
}
