// The print window's parameters, which the host defines before the page's
// scripts run. Anything missing or of another kind reads as the default.
import type { Theme } from "../../renderer";

export interface PrintParams {
  rel: string;
  theme: Theme;
  wide: boolean;
  /** Opened to export the document as PDF at once. */
  pdf: boolean;
}

declare global {
  interface Window {
    __PRINT__?: unknown;
  }
}

export function readPrintParams(raw: unknown): PrintParams {
  const given = raw !== null && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  return {
    rel: typeof given.rel === "string" ? given.rel : "",
    theme: given.theme === "dark" ? "dark" : "light",
    wide: given.wide === true,
    pdf: given.pdf === true,
  };
}
