// The reader-only host calls for component tests: every call is recorded, and
// the host's events fire when a test says so.
import { vi } from "vitest";
import type { HostCalls } from "../host/hostCalls";

export function fakeHost(answers: { watchDoc?: (rel: string) => Promise<unknown> } = {}) {
  const docChanged = new Set<() => void>();
  const treeChanged = new Set<() => void>();
  const filesChanged = new Set<() => void>();
  const watchLimit = new Set<(note: string) => void>();
  const on = (set: Set<() => void>) => (handler: () => void) => {
    set.add(handler);
    return () => void set.delete(handler);
  };
  const host = {
    watchDoc: vi.fn(answers.watchDoc ?? (async (_rel: string): Promise<unknown> => null)),
    watchRoot: vi.fn(async (): Promise<unknown> => null),
    openDropped: async () => null,
    onDocChanged: on(docChanged),
    onTreeChanged: on(treeChanged),
    onFilesChanged: on(filesChanged),
    onWatchLimit: (handler: (note: string) => void) => {
      watchLimit.add(handler);
      return () => void watchLimit.delete(handler);
    },
    onFileDrop: () => () => {},
    setTitle: vi.fn(async (_title: string): Promise<unknown> => null),
    setZoom: async () => null,
    closeWindow: async () => null,
    print: async () => null,
  } satisfies HostCalls;
  const fire = (set: Set<() => void>) => () => [...set].forEach((h) => h());
  const fireWatchLimit = (note: string) => [...watchLimit].forEach((h) => h(note));
  return { host, fireDocChanged: fire(docChanged), fireTreeChanged: fire(treeChanged), fireFilesChanged: fire(filesChanged), fireWatchLimit };
}
