import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { afterNextPaint, dataEngine, highlighter } from "../renderer";
import { pageServices } from "./files/page";
import { PrefsStore } from "./prefs/store";
import { PrefsContext } from "./prefs/usePrefs";
import "./styles/tokens.css";
import "./styles/app.css";
import "./styles/body.css";
import "./styles/start.css";
import "./styles/statusbar.css";
import "./styles/nav.css";
import "./styles/dialogs.css";
import "./styles/print.css";

const { files, host } = pageServices();
const store = new PrefsStore(
  window.localStorage,
  { root: document.documentElement, setZoom: host ? (level) => void host.setZoom(level).catch(() => {}) : undefined },
  () => window.matchMedia?.("(prefers-color-scheme: dark)").matches ?? false,
);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <PrefsContext.Provider value={store}>
      <App files={files} host={host} />
    </PrefsContext.Provider>
  </StrictMode>,
);

// The code and data engines, fetched once the window shows its first page:
// the reader's notes are likely to hold code, and a long one arriving before
// its highlighter would have every block on the page coloured in one turn.
afterNextPaint(() => {
  void highlighter.load().catch(() => {});
  void dataEngine.load().catch(() => {});
});
