import { forwardRef, useEffect, useImperativeHandle, useRef, useState, type KeyboardEvent } from "react";
import type { RecentEntry } from "../host/protocol";
import { menuItems, menuMove } from "../ui/menuKeys";
import type { WindowState } from "./useWindowState";

export const MENU_RECENT_LIMIT = 5;

interface Props {
  win: WindowState;
  onExport: () => void;
  onPrint: () => void;
  onExportPdf: () => void;
}

export interface FileMenuHandle {
  /** Opens the menu with its first item focused (F10). */
  open(): void;
}

// Where the focus goes once the menu is on the page.
type Opening = "first" | "last" | null;

export const FileMenu = forwardRef<FileMenuHandle, Props>(function FileMenu({ win, onExport, onPrint, onExportPdf }, handle) {
  const [open, setOpen] = useState<{ focus: Opening } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const pop = useRef<HTMLDivElement>(null);

  useImperativeHandle(handle, () => ({ open: () => setOpen({ focus: "first" }) }), []);

  useEffect(() => {
    if (!open) return;
    const items = menuItems(pop.current);
    if (open.focus === "first") items[0]?.focus();
    else if (open.focus === "last") items[items.length - 1]?.focus();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const press = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(null);
    };
    window.addEventListener("mousedown", press);
    return () => window.removeEventListener("mousedown", press);
  }, [open]);

  // Escape closes the menu wherever the focus is, and gives the focus back to
  // the menu's button when it was inside.
  useEffect(() => {
    if (!open) return;
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      const inside = box.current?.contains(document.activeElement);
      setOpen(null);
      if (inside) button.current?.focus();
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [open]);

  // The chosen item leaves the page with the menu: the focus goes back to
  // the menu's button, as a desktop menu gives it back.
  const choose = (action: () => unknown) => () => {
    const inside = box.current?.contains(document.activeElement);
    setOpen(null);
    if (inside) button.current?.focus();
    action();
  };

  const onButtonKey = (e: KeyboardEvent<HTMLButtonElement>) => {
    // Enter and Space open the menu through the click; the arrows open it too.
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setOpen({ focus: e.key === "ArrowDown" ? "first" : "last" });
    }
  };

  const onMenuKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const items = menuItems(pop.current);
    if (e.key === "Tab") {
      // Tab leaves the menu as a desktop menu is left: closed.
      setOpen(null);
      return;
    }
    const next = menuMove(e.key, items.indexOf(document.activeElement as HTMLElement), items.length);
    if (next === null) return;
    e.preventDefault();
    items[next].focus();
  };

  const item = (label: string, action: () => unknown, disabled = false, extra = "") => (
    <button
      type="button"
      role="menuitem"
      tabIndex={-1}
      className={extra ? `pm-menu__item ${extra}` : "pm-menu__item"}
      disabled={disabled}
      onClick={choose(action)}
    >
      {label}
    </button>
  );

  const recent = (heading: string, entries: RecentEntry[], kind: "folder" | "doc") =>
    entries.length > 0 && (
      <div role="group" aria-label={heading}>
        <div className="pm-menu__sep" role="separator" />
        {/* Named by the group as written; the head shows it in capitals. */}
        <div className="pm-menu__head" aria-hidden="true">
          {heading}
        </div>
        {entries.slice(0, MENU_RECENT_LIMIT).map((e) => (
          <button
            key={e.path}
            type="button"
            role="menuitem"
            tabIndex={-1}
            className="pm-menu__item pm-menu__recent"
            title={e.path}
            onClick={choose(() => win.openPath(e.path, kind))}
          >
            {e.name}
          </button>
        ))}
      </div>
    );

  return (
    <div className="pm-menu" ref={box}>
      <button
        type="button"
        className="pm-btn"
        ref={button}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        title="File (F10)"
        onClick={() => setOpen(open ? null : { focus: "first" })}
        onKeyDown={onButtonKey}
      >
        File ▾
      </button>
      {open && (
        <div className="pm-menu__pop" role="menu" aria-label="File" ref={pop} onKeyDown={onMenuKey}>
          {item("Open folder…", win.openFolderDialog)}
          {item("Open file…", win.openFileDialog)}
          <div className="pm-menu__sep" role="separator" />
          {item("Close folder", win.closeFolder, win.root === null)}
          <div className="pm-menu__sep" role="separator" />
          {item("Export as HTML…", onExport, win.doc === null)}
          {item("Export as PDF…", onExportPdf, win.doc === null)}
          {item("Print / PDF… (Ctrl+P)", onPrint, win.doc === null)}
          {recent("Recent folders", win.recents.folders, "folder")}
          {recent("Recent documents", win.recents.docs, "doc")}
        </div>
      )}
    </div>
  );
});
