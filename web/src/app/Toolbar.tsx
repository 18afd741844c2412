import type { Prefs } from "../prefs/prefs";
import { percent } from "../prefs/prefs";
import type { PrefsStore } from "../prefs/store";
import type { Ref } from "react";
import { FileMenu, type FileMenuHandle } from "./FileMenu";
import type { WindowState } from "./useWindowState";

interface Props {
  win: WindowState;
  prefs: Pick<Prefs, "theme" | "navCollapsed" | "contentWide" | "sourceSplit" | "textScale">;
  store: PrefsStore;
  onFind: () => void;
  onExport: () => void;
  onPrint: () => void;
  onExportPdf: () => void;
  /** Shows or hides the outline rail, wherever the window has room for it. */
  onOutline: () => void;
  menu?: Ref<FileMenuHandle>;
}

function IconButton(props: {
  face: string;
  label: string;
  title?: string;
  onClick: () => void;
  disabled?: boolean;
  pressed?: boolean;
  extra?: string;
}) {
  const { face, label, title, onClick, disabled, pressed, extra } = props;
  const classes = ["pm-btn", extra ?? "pm-btn--icon"];
  if (pressed) classes.push("is-on");
  return (
    <button
      type="button"
      className={classes.join(" ")}
      aria-label={label}
      title={title}
      onClick={onClick}
      disabled={disabled}
      aria-pressed={pressed === undefined ? undefined : pressed}
    >
      {face}
    </button>
  );
}

const Sep = () => <span className="pm-toolbar__sep" aria-hidden="true" />;

export function Toolbar({ win, prefs, store, onFind, onExport, onPrint, onExportPdf, onOutline, menu }: Props) {
  const hasDoc = win.doc !== null;
  return (
    <header className="pm-toolbar">
      <div className="pm-toolbar__left">
        <IconButton
          face="☰"
          label="Toggle file sidebar"
          title="Toggle file sidebar"
          onClick={() => store.update({ navCollapsed: !prefs.navCollapsed })}
        />
        <FileMenu win={win} onExport={onExport} onPrint={onPrint} onExportPdf={onExportPdf} ref={menu} />
      </div>
      {hasDoc && (
        <div className="pm-toolbar__center" role="group" aria-label="Document view controls">
          <IconButton face="🔍" label="Find in document (Ctrl+F)" title="Find (Ctrl/Cmd+F)" onClick={onFind} />
          <IconButton face="⟳" label="Reload document" title="Reload" onClick={win.reloadDocument} />
          <Sep />
          <IconButton
            face="↔"
            label="Toggle full-width reading"
            title={prefs.contentWide ? "Comfortable width" : "Full width"}
            onClick={store.toggleWide}
            pressed={prefs.contentWide}
          />
          <IconButton
            face="</>"
            label="Toggle markdown source"
            title={prefs.sourceSplit ? "Hide source" : "Show source (split)"}
            onClick={store.toggleSource}
            pressed={prefs.sourceSplit}
          />
          <Sep />
          <div className="pm-toolbar__group" role="group" aria-label="Text size (Ctrl/Cmd +/− or Ctrl+wheel)">
            <IconButton face="−" label="Zoom out" onClick={store.zoomOut} />
            <IconButton
              face={percent(prefs.textScale)}
              label="Reset zoom"
              title="Reset zoom"
              onClick={store.zoomReset}
              extra="pm-btn--zoom"
            />
            <IconButton face="+" label="Zoom in" onClick={store.zoomIn} />
          </div>
          <Sep />
          <div className="pm-toolbar__group" role="group" aria-label="Navigation history">
            <IconButton face="|<" label="Oldest in history" title="Oldest" onClick={win.first} disabled={!win.canBack} />
            <IconButton face="<" label="Back (Alt+Left / mouse back)" title="Back" onClick={win.back} disabled={!win.canBack} />
            <IconButton
              face=">"
              label="Forward (Alt+Right / mouse forward)"
              title="Forward"
              onClick={win.forward}
              disabled={!win.canForward}
            />
            <IconButton face=">|" label="Newest in history" title="Newest" onClick={win.last} disabled={!win.canForward} />
          </div>
        </div>
      )}
      <div className="pm-toolbar__right">
        <IconButton
          face={prefs.theme === "dark" ? "☀️" : "🌙"}
          label="Toggle light/dark theme"
          title="Toggle theme"
          onClick={store.toggleTheme}
        />
        {hasDoc && <IconButton face="⊟" label="Toggle outline sidebar" title="Toggle outline" onClick={onOutline} />}
      </div>
    </header>
  );
}
