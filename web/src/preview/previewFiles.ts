// The preview's file gateway, as much of one as the renderer asks for. The
// page reads nothing itself: pictures come from the bridge's document
// address and the text was injected; the rest of the reader's gateway
// (folders, recents, searches, export) has no meaning in a preview pane.
import type { AssetSource } from "../../renderer";
import type { PreviewBridge } from "./globals";

export const ASSET_UNAVAILABLE = "asset unavailable in preview";
export const TEXT_INJECTED = "preview document is injected by the host, not read here";

export function createPreviewFiles(bridge: PreviewBridge | null): AssetSource {
  return {
    assetUrl: async (rel) => {
      if (typeof bridge?.assetUrl !== "function") throw new Error(ASSET_UNAVAILABLE);
      return bridge.assetUrl(rel);
    },
    readText: async () => {
      throw new Error(TEXT_INJECTED);
    },
  };
}
