// The preview pane's page: a bar with the zoom and the way to the reader, and
// the document rendered by the reader's own renderer.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { MarkdownView, ReaderContext, type ReaderContextValue, type Theme } from "../../renderer";
import type { PreviewBridge, PreviewDocument } from "./globals";
import { InPageLinks } from "./inPageLinks";
import { createPreviewFiles } from "./previewFiles";
import { stepZoom, zoomLabel } from "./zoom";

/**
 * From this much text on, the note is windowed, as the reader shows a huge
 * document: only the part near the view is in the page as itself, the rest
 * stands as its text. Laid out whole, tens of megabytes of text make
 * gigabytes of page, and the page never finishes.
 */
export const WINDOWED_FROM = 1024 * 1024;

interface Props {
  doc: PreviewDocument | null;
  bridge: PreviewBridge | null;
  theme: Theme;
  zoom: number;
  onZoom: (zoom: number) => void;
}

const resolveNoWiki = () => null;
const FIRST_PART_MARK = "pm-preview: first part of the document on the page";

export function PreviewPage({ doc, bridge, theme, zoom, onZoom }: Props) {
  const files = useMemo(() => createPreviewFiles(bridge), [bridge]);
  const openExternal = useCallback((url: string) => bridge?.openExternal?.(url), [bridge]);
  const onLink = useCallback((target: string) => bridge?.openInApp?.(target), [bridge]);
  const context = useMemo<ReaderContextValue>(
    () => ({
      fileAccess: files,
      docDir: doc?.dir ?? "",
      docRel: "",
      theme,
      openExternal,
      onLink,
      resolveWiki: resolveNoWiki,
    }),
    [files, doc, theme, openExternal, onLink],
  );
  const column = useRef<HTMLElement>(null);
  const [links, setLinks] = useState<InPageLinks | null>(null);
  const reader = useCallback((pane: HTMLDivElement | null) => setLinks(pane ? new InPageLinks(pane, () => column.current) : null), []);
  useEffect(() => () => links?.dispose(), [links]);
  const onClick = useCallback((e: MouseEvent) => links?.follow(e.nativeEvent), [links]);
  const onProgress = useCallback(() => {
    // Read by the host's start-up probe, with the engine's own timings.
    if (!performance.getEntriesByName(FIRST_PART_MARK).length) performance.mark(FIRST_PART_MARK);
    links?.arrived();
  }, [links]);
  const windowed = (doc?.source.length ?? 0) >= WINDOWED_FROM;

  return (
    <div className="pm-preview">
      <header className="pm-preview__bar">
        <div className="pm-preview__zoom" role="group" aria-label="Zoom">
          <button type="button" aria-label="Zoom out" title="Zoom out" onClick={() => onZoom(stepZoom(zoom, -1))}>
            −
          </button>
          <span className="pm-preview__pct">{zoomLabel(zoom)}</span>
          <button type="button" aria-label="Zoom in" title="Zoom in" onClick={() => onZoom(stepZoom(zoom, 1))}>
            +
          </button>
        </div>
        <button type="button" className="pm-preview__open" onClick={() => bridge?.openInApp?.()}>
          Open in parchlet-markdown
        </button>
      </header>
      <div className="pm-reader pm-preview__reader" ref={reader} onClick={onClick}>
        <ReaderContext.Provider value={context}>
          <article className="pm-doc" ref={column}>
            {doc ? (
              <MarkdownView source={doc.source} skipUnseen={windowed} windowedFrom={WINDOWED_FROM} onProgress={onProgress} />
            ) : (
              <p className="pm-doc__status">No document to preview.</p>
            )}
          </article>
        </ReaderContext.Provider>
      </div>
    </div>
  );
}
