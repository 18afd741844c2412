// The script the reader injects into every page, run in a fresh stand-in
// window against a stand-in for WebKit's message handler, and the host
// sources the page's lists are checked against. For tests only.
import { vi } from "vitest";
import type { HostBridge } from "../host/bridge";

// Host sources are found by what they hold, not where they sit, so that
// reorganising host/ does not break these checks.
const hostSources = import.meta.glob<string>(["../../../host/**/*.cpp", "../../../host/**/*.hpp", "../../../host/**/*.js"], {
  query: "?raw",
  import: "default",
  eager: true,
});

export function onlySource(what: string, holds: (path: string, text: string) => boolean): string {
  const found = Object.entries(hostSources).filter(([path, text]) => holds(path, text));
  if (found.length !== 1) throw new Error(`expected one ${what} under host/, found ${found.map(([p]) => p).join(", ") || "none"}`);
  return found[0][1];
}

const bridgeSource = onlySource("page bridge script", (path) => path.endsWith("/page_bridge.js"));

export type Posted = { cmd?: string; shell?: string; args?: unknown };

/** What the injected script adds for the host's own calls into the page. */
export type InjectedBridge = HostBridge & {
  __dispatch(event: string, payload: unknown): void;
  __drop(paths: string[]): void;
};

/**
 * Runs the injected script in a new stand-in window whose messages `answer`
 * replies to (a rejection is the host's refusal). The script defines a
 * non-configurable global, so each call gets a window of its own.
 */
export function installBridge(answer: (msg: Posted) => Promise<string>): { bridge: InjectedBridge; posted: Posted[] } {
  const posted: Posted[] = [];
  const postMessage = vi.fn((body: string) => {
    const msg = JSON.parse(body) as Posted;
    posted.push(msg);
    return answer(msg);
  });
  const fakeWindow = Object.create(window) as Window & { webkit?: unknown };
  Object.defineProperty(fakeWindow, "webkit", { value: { messageHandlers: { pm: { postMessage } } } });
  new Function("window", bridgeSource)(fakeWindow);
  return { bridge: fakeWindow.__PM_HOST__ as InjectedBridge, posted };
}
