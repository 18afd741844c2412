import { createContext, useContext } from "react";

/** The one operation of the page's file gateway that the renderer needs. */
export interface AssetSource {
  assetUrl(rel: string): Promise<string>;
  /** Reads a document of the folder, for notes shown inside another (embeds, previews); absent where none can be read. */
  readText?(rel: string): Promise<string>;
}

export type Theme = "light" | "dark";

export interface ReaderContextValue {
  fileAccess: AssetSource;
  /** Root-relative folder of the document, "" for the root or when unknown. */
  docDir: string;
  /** Root-relative path of the document, "" when it has none. */
  docRel: string;
  theme: Theme;
  openExternal: (url: string) => void;
  onLink: (target: string) => void;
  resolveWiki: (target: string, fromDir: string) => string | null;
  /** Calls `listener` whenever files of the folder may have changed; answers how to stop. Absent where nothing is watched. */
  onFilesChanged?: (listener: () => void) => () => void;
}

export const ReaderContext = createContext<ReaderContextValue | null>(null);

export function useReader(): ReaderContextValue {
  const value = useContext(ReaderContext);
  if (!value) throw new Error("useReader must be used within ReaderContext");
  return value;
}
