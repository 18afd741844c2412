// The file browser's preview page: one injected document, rendered once.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { readPreviewGlobals } from "./globals";
import { PreviewApp } from "./PreviewApp";
import { startRenderer } from "../../renderer";
// Fetched beside the page's own script rather than after it: most previewed
// texts are short and render with it on this page.
import "../../renderer/pipeline/loop";
import "../styles/tokens.css";
import "../styles/app.css";
import "../styles/body.css";
import "./preview.css";

// A text up to this many characters renders on the page's own thread: a
// worker would cost more to start (a thread, its script, compiling it) than
// the rendering it takes over, and the page is there for this one document.
// Not one with a line of thousands of characters, the shape of most hostile
// text: only the worker can hold its parse to a budget.
const ON_PAGE_UP_TO = 64 * 1024;
const LONG_LINE = /[^\n]{4096}/;

// Read by the host's start-up probe, with the engine's own timings.
performance.mark("pm-preview: modules evaluated");
const globals = readPreviewGlobals(window);
const source = globals.doc?.source ?? "";
// Started before React sets the page up, so that a worker's script (for a
// larger text) loads meanwhile.
startRenderer(source.length <= ON_PAGE_UP_TO && !LONG_LINE.test(source));
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <PreviewApp globals={globals} env={{ root: document.documentElement, win: window }} />
  </StrictMode>,
);
