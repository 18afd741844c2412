import type { ReactNode } from "react";
import type { Theme } from "../context";

/**
 * A drawing whose colours the engine bakes in (diagrams, charts). Paper is
 * always light, and a print gives no time to draw again, so under the dark
 * theme a light copy at text scale 1 is drawn beside the shown one, hidden,
 * and the print rules swap the two.
 */
export function WithPaperCopy({ theme, draw }: { theme: Theme; draw: (theme: Theme) => ReactNode }) {
  if (theme !== "dark") return <>{draw(theme)}</>;
  return (
    <div className="pm-drawing">
      {draw("dark")}
      <div className={PAPER_COPY} aria-hidden="true">
        {draw("light")}
      </div>
    </div>
  );
}

/** The hidden light copy: never searched, never shown on screen. */
export const PAPER_COPY = "pm-drawing__paper";
