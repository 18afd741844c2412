import { useEffect, useState, type KeyboardEvent } from "react";

export const NAV_MIN = 180;
export const NAV_MAX = 560;
const STEP = 16;

export const clampWidth = (px: number) => Math.round(Math.min(NAV_MAX, Math.max(NAV_MIN, px)));

/** The width a key gives, or null for keys the splitter leaves alone. */
export function widthForKey(key: string, width: number): number | null {
  switch (key) {
    case "ArrowLeft":
      return clampWidth(width - STEP);
    case "ArrowRight":
      return clampWidth(width + STEP);
    case "Home":
      return NAV_MIN;
    case "End":
      return NAV_MAX;
    default:
      return null;
  }
}

export function Splitter({ width, onWidth }: { width: number; onWidth: (px: number) => void }) {
  const [dragging, setDragging] = useState(false);

  // While dragging, the pointer anywhere in the window sets the width, so a
  // quick move past the thin bar never drops the drag.
  useEffect(() => {
    if (!dragging) return;
    const body = document.body;
    const before = body.style.cursor;
    body.style.cursor = "col-resize";
    const move = (e: MouseEvent) => onWidth(clampWidth(e.clientX));
    const up = () => setDragging(false);
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return () => {
      body.style.cursor = before;
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
  }, [dragging, onWidth]);

  const onKeyDown = (e: KeyboardEvent) => {
    const next = widthForKey(e.key, width);
    if (next === null) return;
    e.preventDefault();
    onWidth(next);
  };

  return (
    <div
      className={`pm-splitter${dragging ? " is-dragging" : ""}`}
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize navigation panel"
      aria-valuenow={Math.round(width)}
      aria-valuemin={NAV_MIN}
      aria-valuemax={NAV_MAX}
      tabIndex={0}
      onMouseDown={(e) => {
        e.preventDefault();
        setDragging(true);
      }}
      onKeyDown={onKeyDown}
    />
  );
}
