// The preview's file gateway. The page reads nothing itself: pictures come
// from the bridge's document address, the text was injected, and everything
// else the reader's gateway can do has no meaning in a preview pane.
import type { FileAccess } from "../files/fileAccess";
import type { PreviewBridge } from "./globals";

export const ASSET_UNAVAILABLE = "asset unavailable in preview";
export const TEXT_INJECTED = "preview document is injected by the host, not read here";

const EMPTY_RECENTS = { folders: [], docs: [] };

export function createPreviewFiles(bridge: PreviewBridge | null): FileAccess {
  return {
    isMock: false,
    assetUrl: async (rel) => {
      if (typeof bridge?.assetUrl !== "function") throw new Error(ASSET_UNAVAILABLE);
      return bridge.assetUrl(rel);
    },
    readText: async () => {
      throw new Error(TEXT_INJECTED);
    },
    getInit: async () => ({ root: null, initialDoc: null }),
    rootPath: async () => null,
    tree: async () => null,
    stat: async () => ({ size: 0, modifiedMs: null, createdMs: null }),
    recents: async () => EMPTY_RECENTS,
    addRecent: async () => {},
    removeRecent: async () => {},
    pickFolder: async () => null,
    pickFile: async () => null,
    openPath: async () => "spawned",
    openFolder: async () => "spawned",
    resolveLink: async () => ({ targetAbs: "", higherAbs: "", inRoot: false }),
    openExternal: async () => {},
    searchFolder: async () => null,
    findPattern: async (_pattern, texts) => texts.map(() => []),
    backlinks: async () => null,
    exportHtml: async () => null,
    exportPdf: async () => null,
    printDocument: async () => window.print(),
  };
}
