// The document area: loads the current document, shows it by kind inside the
// render context, and hands each completed load back to the controller.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  DataView,
  MarkdownView,
  ReaderContext,
  dataFormatForPath,
  WINDOWED_CHARS,
  dirName,
  splitFrontMatter,
  type ReaderContextValue,
} from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { TreeNode } from "../host/protocol";
import { textInParts } from "../files/textInParts";
import { SourcePane } from "../source/SourcePane";
import { ChangedBanner } from "./ChangedBanner";
import { LinkCards } from "./LinkCards";
import type { DocController } from "./controller";
import type { Banner } from "./onDisk";
import { errorMessage } from "../../renderer/errorMessage";
import { DOC_COLUMN_CLASS } from "./column";
import { lazyWikiResolver } from "./wikiIndex";
import { setShown } from "./shown";
import "./doc.css";

type Load =
  | { kind: "loading" }
  /**
   * `whole` is false while only the start of a long markdown text is in: it
   * is shown at once, and the whole text follows as a revision of it.
   * `read` names the read the text came from, `visit` the document and
   * reload it was read for (see below), `size` the file's bytes.
   */
  | { kind: "text"; text: string; doc: string; whole: boolean; read: object; visit: number; size: number }
  | { kind: "error"; message: string; doc: string };

interface Props {
  view: DocController;
  files: FileAccess;
  doc: string;
  reload: number;
  banner: Banner;
  /** The banner was answered with Reload and is leaving: kept in its place, unseen. */
  bannerLeaving?: boolean;
  tree: TreeNode | null;
  theme: "light" | "dark";
  wide: boolean;
  split: boolean;
  /** The find bar, above the document. */
  findBar?: ReactNode;
}

const isPlainText = (doc: string) => /\.txt$/i.test(doc);
const isMarkdown = (doc: string) => !dataFormatForPath(doc) && !isPlainText(doc);

interface ContentProps {
  load: Load;
  onComplete: () => void;
  onProgress: () => void;
  onError: (message: string) => void;
}

// Kept from rendering again unless its load changes: the area renders again
// for things beside the document (the split, the banner, the find bar). The
// render context still reaches the view when it changes.
const Content = memo(function Content({ load, onComplete, onProgress, onError }: ContentProps) {
  if (load.kind === "loading") return <p className="pm-doc__status">Loading…</p>;
  if (load.kind === "error") {
    return (
      <div className="pm-doc__error" role="alert" data-testid="doc-error">
        <h2>Can't open this document</h2>
        <p>{load.message}</p>
      </div>
    );
  }
  const format = dataFormatForPath(load.doc);
  if (format) return <DataView text={load.text} format={format} />;
  if (isPlainText(load.doc)) return <pre className="pm-doc__txt">{load.text}</pre>;
  const { meta, body, lineOffset } = splitFrontMatter(load.text);
  return (
    <>
      {meta.title && <div className="pm-doc__frontmatter">{meta.title}</div>}
      <MarkdownView
        source={body}
        sourceLineOffset={lineOffset}
        revision={load}
        onProgress={onProgress}
        onComplete={load.whole ? onComplete : undefined}
        onError={onError}
        skipUnseen
        // The start of a text long enough to be windowed is windowed already,
        // so the units it shows stay as they are when the whole text follows.
        windowedFrom={!load.whole && load.size >= WINDOWED_CHARS ? 0 : WINDOWED_CHARS}
      />
    </>
  );
});

export function DocumentArea({ view, files, doc, reload, banner, bannerLeaving = false, tree, theme, wide, split, findBar }: Props) {
  // Only the first document after the area appears shows "Loading…"; later
  // loads keep the previous content until their answer is in.
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  // Until the source pane has put up its first screen it lies over the
  // reading pane's right half, and the reading pane keeps its width: taking
  // half the width re-wraps the whole document, seconds of layout for a long
  // one, which would otherwise come before the source's first paint.
  const [sourceShown, setSourceShown] = useState(false);
  if (!split && sourceShown) setSourceShown(false);
  const onSourceShown = useCallback(() => setSourceShown(true), []);

  const shownLoad = useRef(load);
  shownLoad.current = load;
  // Counts the documents and reloads asked for, so that a text can tell it
  // was read for the one asked for now (going to another and back asks anew).
  const visits = useRef({ doc, reload, n: 0 });
  if (visits.current.doc !== doc || visits.current.reload !== reload) visits.current = { doc, reload, n: visits.current.n + 1 };
  const visit = visits.current.n;
  useEffect(() => {
    let live = true;
    const read = {};
    const { first, whole } = textInParts(files, doc);
    const text = (t: string, size: number, all: boolean): Load => ({ kind: "text", text: t, doc, whole: all, read, visit, size });
    // Another document shows its start at once. A reload waits for its
    // whole text: shown meanwhile, the start would replace the page the
    // reader is reading further down.
    const shown = shownLoad.current;
    const reloading = shown.kind === "text" && shown.doc === doc;
    let size = 0;
    first.then(
      (start) => {
        size = start.size;
        if (live && !start.whole && !reloading && isMarkdown(doc)) setLoad(text(start.text, start.size, false));
      },
      () => {},
    );
    whole.then(
      (t) => live && setLoad(text(t, size || t.length, true)),
      (e: unknown) => live && setLoad({ kind: "error", message: errorMessage(e), doc }),
    );
    return () => {
      live = false;
    };
  }, [files, doc, reload, visit]);

  // Markdown arrives piece by piece and reports its own progress; anything
  // else is whole on the page at the next frame.
  const pieceByPiece = load.kind === "text" && isMarkdown(load.doc);
  // The whole text after its start is the same load going on.
  const begun = useRef<object | null>(null);
  useLayoutEffect(() => {
    if (load.kind === "loading") return;
    if (load.kind === "text") view.noteShown(load.doc);
    const read = load.kind === "text" ? load.read : load;
    if (begun.current !== read) view.loadBegins();
    begun.current = read;
    if (pieceByPiece) return;
    const frame = requestAnimationFrame(() => {
      view.loadProgress();
      view.loadComplete();
    });
    return () => cancelAnimationFrame(frame);
  }, [load, view, pieceByPiece]);
  // While pieces arrive the article says so, for screen readers and for
  // anything that waits for the whole document.
  const [arrived, setArrived] = useState<Load | null>(null);
  const busy = pieceByPiece && load.kind === "text" && (arrived !== load || !load.whole);
  const complete = useCallback(() => {
    setArrived(load);
    view.loadComplete();
  }, [load, view]);
  // A document that cannot be rendered shows the error box, as one that cannot be read.
  const renderFailed = useCallback(
    (message: string) => setLoad((l) => (l.kind === "text" ? { kind: "error", message, doc: l.doc } : l)),
    [],
  );

  // The context follows the content on the page: while the next document is
  // still loading, the shown one keeps resolving its pictures and links from
  // its own folder.
  const shown = load.kind === "loading" ? doc : load.doc;
  const shownRef = useRef(shown);
  shownRef.current = shown;
  // The renderer rebuilds every diagram and chart when these two change, so
  // they keep one identity for the area's life: a file appearing in the folder
  // must not tear down the page. A click reads the shown document at the time.
  const openExternal = useCallback((url: string) => void files.openExternal(url).catch(() => {}), [files]);
  const onLink = useCallback((href: string) => void view.links.route(href, shownRef.current), [view]);
  // A new tree only re-parses: wiki links follow it, the page stays mounted.
  const resolveWiki = useMemo(() => lazyWikiResolver(tree), [tree]);
  const context = useMemo<ReaderContextValue>(
    () => ({ fileAccess: files, docDir: dirName(shown), docRel: shown, theme, openExternal, onLink, resolveWiki, onFilesChanged: view.watchFiles }),
    [files, shown, theme, openExternal, onLink, resolveWiki, view],
  );

  // What an export renders apart from the pane: the whole text of a
  // markdown document; anything else is exported from the pane as it stands.
  const contextNow = useRef(context);
  contextNow.current = context;
  useEffect(() => {
    const markdown = load.kind === "text" && load.whole && isMarkdown(load.doc);
    setShown(view, markdown ? { doc: load.doc, text: load.text, context: contextNow.current } : null);
  }, [load, view]);
  useEffect(() => () => setShown(view, null), [view]);

  const classes = ["pm-main__doc", wide ? "is-wide" : "", split ? "is-split" : ""].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      {findBar}
      {banner && <ChangedBanner banner={banner} leaving={bannerLeaving} onReload={view.reload} onDismiss={view.dismissBanner} />}
      <div className={split ? (sourceShown ? "pm-split is-beside" : "pm-split is-overlaid") : "pm-split"}>
        <div className="pm-reader" ref={view.setPane}>
          <ReaderContext.Provider value={context}>
            <article className={DOC_COLUMN_CLASS} data-testid={load.kind === "text" ? "doc" : undefined} aria-busy={busy || undefined}>
              <Content load={load} onProgress={view.loadProgress} onComplete={complete} onError={renderFailed} />
            </article>
            <LinkCards view={view} doc={shown} />
          </ReaderContext.Provider>
        </div>
        {split && (
          <SourcePane
            view={view}
            files={files}
            doc={doc}
            reload={reload}
            placed={sourceShown}
            onShown={onSourceShown}
            shared={load.kind === "text" && load.whole && load.visit === visit ? load.text : undefined}
          />
        )}
      </div>
    </div>
  );
}
