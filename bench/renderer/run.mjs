// Bundles the renderer benchmark with the web build's own esbuild (production
// React, style sheets left out) and runs it in this Node process.
//   node bench/renderer/run.mjs
import { createRequire } from "node:module";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import v8 from "node:v8";
import vm from "node:vm";

// Collecting garbage before each timed stretch keeps one renderer's garbage
// from being billed to the other.
v8.setFlagsFromString("--expose-gc");
globalThis.gc = vm.runInNewContext("gc");

const here = fileURLToPath(new URL(".", import.meta.url));
const { bundleAliases } = await import(pathToFileURL(join(here, "../../web/renderer/unist/aliases.mjs")).href);
const web = join(here, "../../web");
const esbuild = createRequire(join(web, "package.json"))("esbuild");
const outfile = join(mkdtempSync(join(tmpdir(), "pm-render-bench-")), "bench.mjs");

await esbuild.build({
  entryPoints: [join(here, "render-bench.tsx")],
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node18",
  outfile,
  nodePaths: [join(web, "node_modules")],
  loader: { ".css": "empty" },
  alias: bundleAliases,
  jsx: "automatic",
  define: { "process.env.NODE_ENV": '"production"' },
  // Some dependencies still call require() for Node built-ins.
  banner: { js: 'import { createRequire as __cr } from "node:module"; const require = __cr(import.meta.url);' },
  logLevel: "warning",
});
const { main } = await import(pathToFileURL(outfile).href);
main();
