import { useEffect, useRef, useState } from "react";
import type { RecentEntry } from "../host/protocol";
import type { Shell } from "./useShell";

export const MENU_RECENT_LIMIT = 5;

interface Props {
  shell: Shell;
  onExport: () => void;
  onPrint: () => void;
}

export function FileMenu({ shell, onExport, onPrint }: Props) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const press = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    window.addEventListener("mousedown", press);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("mousedown", press);
      window.removeEventListener("keydown", key);
    };
  }, [open]);

  const choose = (action: () => unknown) => () => {
    setOpen(false);
    action();
  };

  const recent = (heading: string, entries: RecentEntry[], kind: "folder" | "doc") =>
    entries.length > 0 && (
      <>
        <div className="pm-menu__sep" role="separator" />
        <div className="pm-menu__head">{heading}</div>
        {entries.slice(0, MENU_RECENT_LIMIT).map((e) => (
          <button
            key={e.path}
            type="button"
            role="menuitem"
            className="pm-menu__item pm-menu__recent"
            title={e.path}
            onClick={choose(() => shell.openPath(e.path, kind))}
          >
            {e.name}
          </button>
        ))}
      </>
    );

  return (
    <div className="pm-menu" ref={box}>
      <button type="button" className="pm-btn" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        File ▾
      </button>
      {open && (
        <div className="pm-menu__pop" role="menu">
          <button type="button" role="menuitem" className="pm-menu__item" onClick={choose(shell.openFolderDialog)}>
            Open folder…
          </button>
          <button type="button" role="menuitem" className="pm-menu__item" onClick={choose(shell.openFileDialog)}>
            Open file…
          </button>
          <div className="pm-menu__sep" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="pm-menu__item"
            disabled={shell.root === null}
            onClick={choose(shell.closeFolder)}
          >
            Close folder
          </button>
          <div className="pm-menu__sep" role="separator" />
          <button type="button" role="menuitem" className="pm-menu__item" disabled={shell.doc === null} onClick={choose(onExport)}>
            Export as HTML…
          </button>
          <button type="button" role="menuitem" className="pm-menu__item" disabled={shell.doc === null} onClick={choose(onPrint)}>
            Print / PDF… (Ctrl+P)
          </button>
          {recent("Recent folders", shell.recents.folders, "folder")}
          {recent("Recent documents", shell.recents.docs, "doc")}
        </div>
      )}
    </div>
  );
}
