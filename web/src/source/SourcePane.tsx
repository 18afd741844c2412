// The markdown source beside the reading pane, scrolled in step with it. It
// reads the file itself, so that the text shown is the file as stored
// (front matter included), whatever the reading pane made of it.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import type { DocController } from "../doc/controller";
import { errorMessage } from "../../renderer/errorMessage";
import { docColumn } from "../doc/column";
import type { FileAccess } from "../files/fileAccess";
import { fillLines, type LineFill } from "./lineFill";
import { ScrollSync } from "./scrollSync";
import "./source.css";

type Load = { kind: "empty" } | { kind: "text"; text: string; doc: string } | { kind: "error"; message: string };

interface Props {
  view: DocController;
  files: FileAccess;
  doc: string;
  reload: number;
  /** Whether the pane has taken its half of the split; the sync waits for it. */
  placed: boolean;
  /** Called once the pane's first screen (its first lines, or its error) has been painted. */
  onShown: () => void;
  /** The file's whole text as the reading pane read it for this `doc` and `reload`, when it has. */
  shared?: string;
}

export function SourcePane({ view, files, doc, reload, placed, onShown, shared }: Props) {
  const [load, setLoad] = useState<Load>({ kind: "empty" });
  const pane = useRef<HTMLDivElement>(null);
  const code = useRef<HTMLElement>(null);
  const fill = useRef<LineFill | null>(null);
  const filledDoc = useRef<string | null>(null);
  const sync = useRef<ScrollSync | null>(null);
  const reader = useSyncExternalStore(view.subscribe, () => view.getState().pane);
  const rendered = useSyncExternalStore(view.subscribe, () => view.getState().rendered);

  const sharedText = useRef(shared);
  sharedText.current = shared;
  useEffect(() => {
    // The reading pane's text, when it holds this very read of the file:
    // the pane opened beside a long document does not hold a second copy.
    if (sharedText.current !== undefined) {
      setLoad({ kind: "text", text: sharedText.current, doc });
      return;
    }
    let live = true;
    files.readText(doc).then(
      (text) => live && setLoad({ kind: "text", text, doc }),
      (e: unknown) => live && setLoad({ kind: "error", message: errorMessage(e) }),
    );
    return () => {
      live = false;
    };
  }, [files, doc, reload]);

  useLayoutEffect(() => {
    const target = code.current;
    if (load.kind !== "text" || !target) {
      filledDoc.current = null;
      return;
    }
    // Another file starts from an empty pane at its top; a reload rewrites in place.
    if (filledDoc.current !== load.doc) {
      target.replaceChildren();
      if (pane.current) pane.current.scrollTop = 0;
    }
    filledDoc.current = load.doc;
    const current = fillLines(target, load.text, () => sync.current?.contentChanged());
    fill.current = current;
    return () => {
      current.cancel();
      fill.current = null;
    };
  }, [load]);

  // The pane takes its half once its first screen is on the screen: two
  // frames, as the first paints what was just written and the second comes
  // after that paint.
  const shown = load.kind !== "empty";
  useEffect(() => {
    if (!shown || placed) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(onShown);
    });
    return () => cancelAnimationFrame(frame);
  }, [shown, placed, onShown]);

  // Measured only once the panes have their final widths: anchors taken
  // before would be thrown away by the reading pane's re-wrap.
  useEffect(() => {
    const source = pane.current;
    if (!reader || !source || !placed) return;
    const started = new ScrollSync({
      reader,
      source,
      column: () => docColumn(reader),
      lines: () => fill.current?.elements ?? [],
    });
    sync.current = started;
    started.start();
    return () => {
      started.stop();
      sync.current = null;
    };
  }, [reader, doc, reload, placed]);

  // The document may be completed on the page long after its load began.
  const seen = useRef(rendered);
  useEffect(() => {
    if (seen.current === rendered) return;
    seen.current = rendered;
    sync.current?.contentChanged();
  }, [rendered]);

  return (
    <div className="pm-source" ref={pane} role="region" aria-label="Markdown source" data-testid="source">
      {load.kind === "error" ? (
        <div className="pm-doc__error" role="alert">
          {load.message}
        </div>
      ) : (
        <pre className="pm-source__pre">
          {/* The lines are written outside React: see lineFill.ts. */}
          <code ref={code} />
        </pre>
      )}
    </div>
  );
}
