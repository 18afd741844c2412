// Packages the bundles take from this folder instead of node_modules: the
// web build (pages and the rendering worker) and the renderer benchmark.
import { fileURLToPath } from "node:url";

export const bundleAliases = {
  "unist-util-visit-parents": fileURLToPath(new URL("./visitParents.ts", import.meta.url)),
};
