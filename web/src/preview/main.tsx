// The file browser's preview page: one injected document, rendered once.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { readPreviewGlobals } from "./globals";
import { PreviewApp } from "./PreviewApp";
import { startRenderer } from "../../renderer";
import "../styles/tokens.css";
import "../styles/app.css";
import "../styles/body.css";
import "./preview.css";

// The page exists to show one document: the worker's script loads while
// React sets the page up.
startRenderer();
const globals = readPreviewGlobals(window);
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <PreviewApp globals={globals} env={{ root: document.documentElement, win: window }} />
  </StrictMode>,
);
