// The page's state: the injected document, the theme (the host's, else the
// system's) and the zoom, written to the root element where the shared
// stylesheet and the renderer read them.
import { useEffect, useLayoutEffect, useState } from "react";
import type { Theme } from "../../renderer";
import type { PreviewGlobals } from "./globals";
import { PreviewPage } from "./PreviewPage";
import { themeFromMessage } from "./protocol";

/** The web view's host channel, as the previewer's web view provides it. */
interface HostChannel {
  addEventListener(type: "message", listener: (e: { data: unknown }) => void): void;
  removeEventListener(type: "message", listener: (e: { data: unknown }) => void): void;
}

export interface PreviewEnvironment {
  root: HTMLElement;
  win: Window;
}

function hostChannel(win: Window): HostChannel | null {
  const channel = (win as { chrome?: { webview?: Partial<HostChannel> } }).chrome?.webview;
  return typeof channel?.addEventListener === "function" && typeof channel.removeEventListener === "function"
    ? (channel as HostChannel)
    : null;
}

function darkQuery(win: Window): MediaQueryList | null {
  return typeof win.matchMedia === "function" ? win.matchMedia("(prefers-color-scheme: dark)") : null;
}

export function PreviewApp({ globals, env }: { globals: PreviewGlobals; env: PreviewEnvironment }) {
  const [theme, setTheme] = useState<Theme>(() => globals.theme ?? (darkQuery(env.win)?.matches ? "dark" : "light"));
  const [zoom, setZoom] = useState(1);

  useLayoutEffect(() => {
    performance.mark("pm-preview: first render committed");
  }, []);
  useLayoutEffect(() => {
    env.root.setAttribute("data-theme", theme);
  }, [env.root, theme]);
  useLayoutEffect(() => {
    env.root.style.setProperty("--text-scale", String(zoom));
  }, [env.root, zoom]);

  useEffect(() => {
    const onMessage = (e: { data: unknown }) => {
      const next = themeFromMessage(e.data);
      if (next) setTheme(next);
    };
    const channel = hostChannel(env.win);
    channel?.addEventListener("message", onMessage);
    env.win.addEventListener("message", onMessage);
    // The system's preference counts only while the host has not said.
    const query = globals.theme === null ? darkQuery(env.win) : null;
    const onScheme = (e: MediaQueryListEvent) => setTheme(e.matches ? "dark" : "light");
    query?.addEventListener("change", onScheme);
    return () => {
      channel?.removeEventListener("message", onMessage);
      env.win.removeEventListener("message", onMessage);
      query?.removeEventListener("change", onScheme);
    };
  }, [env.win, globals.theme]);

  return <PreviewPage doc={globals.doc} bridge={globals.bridge} theme={theme} zoom={zoom} onZoom={setZoom} />;
}
