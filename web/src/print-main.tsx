// The print window's page: its parameters come from the host, its palette
// from them alone; the reader window's zoom, scale and fonts never apply here.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { pageServices } from "./files/page";
import { PrintPage } from "./print/PrintPage";
import { readPrintParams } from "./print/params";
import "./styles/tokens.css";
import "./styles/app.css";
import "./styles/body.css";
import "./print/print-page.css";
import "./styles/print.css";

const params = readPrintParams(window.__PRINT__);
document.documentElement.setAttribute("data-theme", params.theme);
document.documentElement.style.setProperty("--text-scale", "1");

const { files, host } = pageServices();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <PrintPage files={files} host={host} params={params} />
  </StrictMode>,
);
