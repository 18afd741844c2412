// What the previewer hands the page before any page script runs: the document
// text and theme in `window.__PREVIEW__`, and the way back to the host in
// `window.__PREVIEW_BRIDGE__`. Either may be missing when the host's
// injection failed; the page then shows no document and follows the system.
import type { Theme } from "../../renderer";

export interface PreviewDocument {
  source: string;
  dir: string;
}

export interface PreviewBridge {
  assetUrl?: (rel: string) => Promise<string>;
  openExternal?: (url: string) => void;
  openInApp?: (target?: string) => void;
}

export interface PreviewGlobals {
  doc: PreviewDocument | null;
  /** The host's theme, null when none was injected. */
  theme: Theme | null;
  bridge: PreviewBridge | null;
}

interface InjectedWindow {
  __PREVIEW__?: unknown;
  __PREVIEW_BRIDGE__?: unknown;
}

function isTheme(value: unknown): value is Theme {
  return value === "dark" || value === "light";
}

export function readPreviewGlobals(win: object = window): PreviewGlobals {
  const { __PREVIEW__: injected, __PREVIEW_BRIDGE__: bridge } = win as InjectedWindow;
  const fields = typeof injected === "object" && injected !== null ? (injected as Record<string, unknown>) : {};
  const doc =
    typeof fields.source === "string"
      ? { source: fields.source, dir: typeof fields.dir === "string" ? fields.dir : "" }
      : null;
  return {
    doc,
    theme: isTheme(fields.theme) ? fields.theme : null,
    bridge: typeof bridge === "object" && bridge !== null ? (bridge as PreviewBridge) : null,
  };
}

/** The theme a host message asks for, or null for any other message. */
export function themeFromMessage(data: unknown): Theme | null {
  if (typeof data !== "object" || data === null) return null;
  const { type, theme } = data as Record<string, unknown>;
  return type === "pm-preview-theme" && isTheme(theme) ? theme : null;
}
