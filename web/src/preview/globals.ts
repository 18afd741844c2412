// What the previewer hands the page before any page script runs: the document
// text and theme in `window.__PREVIEW__`, and the way back to the host in
// `window.__PREVIEW_BRIDGE__`. Either may be missing when the host's
// injection failed; the page then shows no document and follows the system.
import type { Theme } from "../../renderer";
import { isTheme, type InjectedPreview, type PreviewBridge } from "./protocol";

export type { PreviewBridge };

export interface PreviewDocument {
  source: string;
  dir: string;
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

export function readPreviewGlobals(win: object = window): PreviewGlobals {
  const { __PREVIEW__: injected, __PREVIEW_BRIDGE__: bridge } = win as InjectedWindow;
  const fields: Partial<Record<keyof InjectedPreview, unknown>> =
    typeof injected === "object" && injected !== null ? injected : {};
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
