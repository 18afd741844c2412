import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";
import { bundleAliases } from "./renderer/unist/aliases.mjs";

// A page's own policy forbids inline script, which the development server's
// hot reload injects; the built pages keep their policy.
const withoutPagePolicyInDev: Plugin = {
  name: "pm-without-page-policy-in-dev",
  apply: "serve",
  transformIndexHtml: (html) => html.replace(/<meta\s+http-equiv="Content-Security-Policy"[^>]*>\s*/i, ""),
};

// Three entry pages; the output is embedded in the reader executable, so
// everything must be reachable from the page origin with no network.
export default defineConfig({
  root: __dirname,
  base: "/",
  plugins: [react(), withoutPagePolicyInDev],
  resolve: { alias: bundleAliases },
  // Tests read host sources beside the web folder (the injected bridge
  // script, the command table).
  server: { fs: { allow: [resolve(__dirname, "..")] } },
  // The rendering worker is a module worker. A worker has no DOM: where a
  // package ships a DOM version for browsers, the worker takes its plain one.
  worker: {
    format: "es",
    plugins: () => [
      {
        name: "pm-worker-without-dom",
        enforce: "pre",
        resolveId(source) {
          if (source === "decode-named-character-reference") {
            return resolve(__dirname, "node_modules/decode-named-character-reference/index.js");
          }
          return null;
        },
      },
    ],
  },
  build: {
    outDir: resolve(__dirname, "dist"),
    emptyOutDir: true,
    // The CSP forbids inline script; Vite's module preload polyfill is inline.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        index: resolve(__dirname, "index.html"),
        print: resolve(__dirname, "print.html"),
        preview: resolve(__dirname, "preview.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    // Style tests read stylesheets as text; imported styles stay empty.
    css: { include: [/\.css\?raw$/] },
    include: ["src/**/*.test.{ts,tsx}", "renderer/**/*.test.{ts,tsx}"],
  },
});
