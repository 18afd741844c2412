// Everything the preview page and the previewer say to each other, both
// ways, in one typed place. The previewer's side: the globals it writes
// (previewer/handler/page_setup.cpp), the bridge script it injects after
// them (previewer/handler/preview_bridge.js) and the messages it reads and
// sends (previewer/handler/page_protocol.hpp); protocol.test.ts checks that
// they agree with this file.
import type { Theme } from "../../renderer";

/** `window.__PREVIEW__`, set before any page script runs. */
export interface InjectedPreview {
  source: string;
  /** Always empty: pictures are addressed through the bridge. */
  dir: string;
  theme: Theme;
}

/** `window.__PREVIEW_BRIDGE__`, set right after it: the way back to the host. */
export interface PreviewBridge {
  /** The address a picture relative to the document is served at; never rejects. */
  assetUrl?: (rel: string) => Promise<string>;
  /** Posts an "ext" message. */
  openExternal?: (url: string) => void;
  /** Posts an "app" message. */
  openInApp?: (target?: string) => void;
}

/** Page to host, as JSON text through `window.chrome.webview.postMessage`. */
export type PageMessage =
  /** Open the web address after the user confirms it (plain http and https only). */
  | { t: "ext"; u: string }
  /** Open the previewed file in its application; the target is not used. */
  | { t: "app"; r: string };

export const THEME_MESSAGE_TYPE = "pm-preview-theme";

/** Host to page, as a "message" event of `window.chrome.webview`: the theme changed. */
export interface ThemeMessage {
  type: typeof THEME_MESSAGE_TYPE;
  theme: Theme;
}

export function isTheme(value: unknown): value is Theme {
  return value === "dark" || value === "light";
}

/** The theme a host message asks for, or null for any other message. */
export function themeFromMessage(data: unknown): Theme | null {
  if (typeof data !== "object" || data === null) return null;
  const { type, theme } = data as Partial<Record<keyof ThemeMessage, unknown>>;
  return type === THEME_MESSAGE_TYPE && isTheme(theme) ? theme : null;
}
