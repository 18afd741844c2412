// Mounts the whole window over the development fixture, for the component
// tests of every folder. It stands above the folders it mounts, like the
// page entry points; only tests import it.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { FixtureHost } from "../files/fixture";
import type { HostCalls } from "../host/hostCalls";
import { PrefsStore } from "../prefs/store";
import { PrefsContext } from "../prefs/usePrefs";
import { App } from "../app/App";
import { DOC_COLUMN_CLASS } from "../doc/column";
import "../../renderer/testing";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export function memoryStorage(initial: Record<string, unknown> | null = null) {
  const data = new Map<string, string>();
  if (initial) data.set("pm.prefs", JSON.stringify(initial));
  return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
}

/** Lets pending promises and effects run. */
export async function settle(rounds = 8) {
  for (let i = 0; i < rounds; i++) await act(async () => await Promise.resolve());
  // A markdown document arrives piece by piece, each piece a task of its own.
  const deadline = Date.now() + 20_000;
  while (document.querySelector(`.${DOC_COLUMN_CLASS}[aria-busy]`) && Date.now() < deadline) {
    await act(() => new Promise((r) => setTimeout(r, 1)));
  }
  for (let i = 0; i < rounds; i++) await act(async () => await Promise.resolve());
}

export async function mountApp(fixture: FixtureHost, options: { prefs?: Record<string, unknown>; host?: HostCalls } = {}) {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const store = new PrefsStore(memoryStorage(options.prefs ?? null), { root: document.documentElement }, () => false);
  const root = createRoot(container);
  await act(async () => {
    root.render(
      <PrefsContext.Provider value={store}>
        <App files={fixture.fileAccess()} host={options.host ?? null} />
      </PrefsContext.Provider>,
    );
  });
  await settle();
  const $ = <T extends Element = HTMLElement>(sel: string) => container.querySelector<T>(sel);
  const $$ = <T extends Element = HTMLElement>(sel: string) => [...container.querySelectorAll<T>(sel)];
  const click = async (el: Element | null | undefined) => {
    if (!el) throw new Error("nothing to click");
    await act(async () => {
      el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
      (el as HTMLElement).click();
    });
    await settle();
  };
  const byText = (sel: string, text: string) => $$(sel).find((e) => e.textContent?.trim() === text) ?? null;
  return {
    container,
    store,
    $,
    $$,
    click,
    byText,
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}
