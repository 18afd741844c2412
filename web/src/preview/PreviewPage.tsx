// The preview pane's page: a bar with the zoom and the way to the reader, and
// the document rendered by the reader's own renderer.
import { useCallback, useMemo, useState } from "react";
import { ReaderContext, type ReaderContextValue, type Theme } from "../../renderer";
import type { PreviewBridge, PreviewDocument } from "./globals";
import { createPreviewFiles } from "./previewFiles";
import { SlicedMarkdown } from "./SlicedMarkdown";
import { stepZoom, zoomLabel } from "./zoom";

interface Props {
  doc: PreviewDocument | null;
  bridge: PreviewBridge | null;
  theme: Theme;
  zoom: number;
  onZoom: (zoom: number) => void;
}

const resolveNoWiki = () => null;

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
      <div className="pm-reader pm-preview__reader">
        <ReaderContext.Provider value={context}>
          <article className="pm-doc">
            {doc ? <SlicedMarkdown source={doc.source} /> : <p className="pm-doc__status">No document to preview.</p>}
          </article>
        </ReaderContext.Provider>
      </div>
    </div>
  );
}
