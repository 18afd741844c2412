// Window-wide keys and mouse buttons. Handled keys suppress the platform's
// default; unhandled ones (Ctrl+F, Ctrl+P without a document) are left alone.
// The shortcut list (shortcutList.ts) names every one of them.
import { useEffect, useRef } from "react";

export interface ShortcutActions {
  hasRoot: boolean;
  hasDoc: boolean;
  back(): void;
  forward(): void;
  zoomIn(): void;
  zoomOut(): void;
  zoomReset(): void;
  folderSearch(): void;
  find(): void;
  print(): void;
  openMenu(): void;
  showShortcuts(): void;
}

export function handleKey(e: KeyboardEvent, a: ShortcutActions): boolean {
  const ctrl = e.ctrlKey || e.metaKey;
  const plain = !ctrl && !e.altKey && !e.shiftKey;
  if (plain && e.key === "F10") return run(a.openMenu);
  if (plain && e.key === "F1") return run(a.showShortcuts);
  if (e.altKey && !ctrl && e.key === "ArrowLeft") return run(a.back);
  if (e.altKey && !ctrl && e.key === "ArrowRight") return run(a.forward);
  if (!ctrl || e.altKey) return false;
  const key = e.key.toLowerCase();
  // "?" is Shift+/ on most layouts; some report the unshifted key.
  if (key === "?" || (key === "/" && e.shiftKey)) return run(a.showShortcuts);
  if (key === "=" || key === "+") return run(a.zoomIn);
  if (key === "-") return run(a.zoomOut);
  if (key === "0") return run(a.zoomReset);
  if (key === "f" && e.shiftKey) return run(a.hasRoot ? a.folderSearch : () => {});
  if (key === "f" && a.hasDoc) return run(a.find);
  if (key === "p" && !e.shiftKey && a.hasDoc) return run(a.print);
  return false;
}

function run(action: () => void): true {
  action();
  return true;
}

export function useShortcuts(actions: ShortcutActions) {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      // An open dialog keeps the keys to itself; nothing behind its scrim answers.
      if (document.querySelector('[aria-modal="true"]')) return;
      if (handleKey(e, latest.current)) e.preventDefault();
    };
    const mouse = (e: MouseEvent) => {
      if (e.button === 3) {
        e.preventDefault();
        latest.current.back();
      } else if (e.button === 4) {
        e.preventDefault();
        latest.current.forward();
      }
    };
    const wheel = (e: WheelEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.deltaY === 0) return;
      e.preventDefault();
      if (e.deltaY < 0) latest.current.zoomIn();
      else latest.current.zoomOut();
    };
    window.addEventListener("keydown", key);
    window.addEventListener("mouseup", mouse);
    window.addEventListener("wheel", wheel, { passive: false });
    return () => {
      window.removeEventListener("keydown", key);
      window.removeEventListener("mouseup", mouse);
      window.removeEventListener("wheel", wheel);
    };
  }, []);
}
