// The file browser's preview page: one injected document, rendered once.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { readPreviewGlobals } from "./globals";
import { PreviewApp } from "./PreviewApp";
import "../styles/tokens.css";
import "../styles/app.css";
import "../styles/body.css";
import "./preview.css";

const globals = readPreviewGlobals(window);
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <PreviewApp globals={globals} env={{ root: document.documentElement, win: window }} />
  </StrictMode>,
);
