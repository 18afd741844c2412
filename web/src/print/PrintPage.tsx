// The print window's page: one document at 100 % in a plain frame, with a
// bar to open the print dialog, export a PDF, set up the paper or close the
// window. It never prints by itself; opened to export, it exports at once.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { MarkdownView, ReaderContext, dirName, sourceLineCount, splitFrontMatter, type ReaderContextValue } from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { HostCalls } from "../host/hostCalls";
import type { TreeNode } from "../host/protocol";
import { errorMessage } from "../../renderer/errorMessage";
import { whenSettled } from "../doc/settled";
import { lazyWikiResolver } from "../doc/wikiIndex";
import type { PrintParams } from "./params";
import { loadEveryPicture } from "./pictures";
import { buildPdfJob, printPageHeight } from "./pdfJob";
import { PrintSettings } from "./PrintSettings";
import { exportTitle } from "../export/format";
import { loadPrefs, printPaper, savePrefs, type Prefs } from "../prefs/prefs";

type Load =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "text"; text: string; tree: TreeNode | null };

// The page shares the reader's preferences record but applies none of it:
// only the print settings are read and changed here.
const noDark = () => false;
function storedPrefs(): Prefs {
  return loadPrefs(window.localStorage, noDark);
}

interface Props {
  files: FileAccess;
  host: HostCalls | null;
  params: PrintParams;
}

const ignore = () => {};

function Content({ load, onComplete, onProgress }: { load: Load; onComplete: () => void; onProgress: () => void }) {
  if (load.kind === "loading") return <p className="pm-doc__status">Preparing…</p>;
  if (load.kind === "error") {
    return (
      <div className="pm-doc__error" role="alert">
        {load.message}
      </div>
    );
  }
  // Every file prints as markdown, data and plain text files too.
  const { meta, body } = splitFrontMatter(load.text);
  return (
    <>
      {meta.title && <div className="pm-doc__frontmatter">{meta.title}</div>}
      <MarkdownView source={body} onProgress={onProgress} onComplete={onComplete} />
    </>
  );
}

export function PrintPage({ files, host, params }: Props) {
  const { rel, theme, wide, pdf } = params;
  const [prefs, setPrefs] = useState(storedPrefs);
  const updatePrefs = useCallback((partial: Partial<Prefs>) => {
    const next = { ...storedPrefs(), ...partial };
    savePrefs(window.localStorage, next);
    setPrefs(next);
  }, []);
  const [exportState, setExportState] = useState<string | null>(null);
  useEffect(() => {
    document.documentElement.style.setProperty("--print-page-height", printPageHeight(prefs, navigator.language));
  }, [prefs]);
  // The column is busy until the whole text is on the page, so that what
  // waits for it settled waits for the text too.
  const [complete, setComplete] = useState(false);
  const onComplete = useCallback(() => setComplete(true), []);
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const column = useRef<HTMLElement>(null);
  // A long document takes a while to lay out for paper: the bar tells how
  // far it has come, by the source line of the last block on the page.
  const [percent, setPercent] = useState<number | null>(null);
  const lines = useMemo(() => (load.kind === "text" ? sourceLineCount(load.text) : 0), [load]);
  const onProgress = useCallback(() => {
    const marks = column.current?.lastElementChild?.querySelectorAll("[data-source-line]");
    const line = Number(marks?.[marks.length - 1]?.getAttribute("data-source-line") ?? NaN);
    if (lines > 0 && Number.isFinite(line)) setPercent(Math.min(99, Math.floor((100 * line) / lines)));
  }, [lines]);

  useEffect(() => {
    let live = true;
    (async () => {
      // The page's gateway learns the window's root first; the tree only
      // serves wiki links, so data files stay out of it.
      await files.getInit();
      const [text, tree] = await Promise.all([files.readText(rel), files.tree(false)]);
      if (live) {
        setComplete(false);
        setLoad({ kind: "text", text, tree });
      }
    })().catch((e: unknown) => live && setLoad({ kind: "error", message: errorMessage(e) }));
    return () => {
      live = false;
    };
  }, [files, rel]);

  const tree = load.kind === "text" ? load.tree : null;
  const resolveWiki = useMemo(() => lazyWikiResolver(tree), [tree]);
  const context = useMemo<ReaderContextValue>(
    () => ({
      fileAccess: files,
      docDir: dirName(rel),
      docRel: rel,
      theme,
      onLink: ignore,
      openExternal: (url) => void files.openExternal(url).catch(ignore),
      resolveWiki,
    }),
    [files, rel, theme, resolveWiki],
  );

  // The dialog opens on the document as it will stay: every diagram, chart
  // and picture drawn. A second request while one is on its way is the same one.
  const preparing = useRef(false);
  const print = useCallback(async () => {
    if (preparing.current) return;
    preparing.current = true;
    try {
      const doc = column.current;
      if (doc) {
        await whenSettled(doc);
        await loadEveryPicture(doc);
      }
      // The host opens the dialog, set up for the paper and margins chosen
      // here; a plain browser has only its own.
      const setup = storedPrefs();
      const paper = {
        paper: printPaper(setup, navigator.language),
        margins: setup.printMargins === "narrow" ? "narrow" : "normal",
      } as const;
      if (host) await host.print(paper).catch(() => window.print());
      else window.print();
    } finally {
      preparing.current = false;
    }
  }, [host]);

  // Everything drawn, as for printing; then the host asks where, prints
  // this page there with no dialog and finishes the PDF.
  const exporting = useRef(false);
  const exportPdf = useCallback(async (): Promise<string | null | undefined> => {
    const doc = column.current;
    if (exporting.current || !doc || load.kind !== "text") return undefined;
    exporting.current = true;
    setExportState("Exporting to PDF…");
    try {
      await whenSettled(doc);
      await loadEveryPicture(doc);
      const { meta } = splitFrontMatter(load.text);
      const job = buildPdfJob({ column: doc, meta, rel, prefs: storedPrefs(), locale: navigator.language, now: new Date() });
      const path = await files.exportPdf(`${exportTitle(rel)}.pdf`, job, rel);
      setExportState(path === null ? null : `Exported to ${path}`);
      return path;
    } catch (e) {
      setExportState(`Export failed: ${errorMessage(e)}`);
      return undefined;
    } finally {
      exporting.current = false;
    }
  }, [files, load, rel]);

  const close = useCallback(() => {
    const closePage = () => window.close();
    if (host) host.closeWindow().catch(closePage);
    else closePage();
  }, [host]);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      const ctrl = e.ctrlKey || e.metaKey;
      if (ctrl && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "p") {
        e.preventDefault();
        void print();
      } else if (e.key === "Escape" && !ctrl && !e.altKey) {
        e.preventDefault();
        close();
      }
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [print, close]);

  // Opened to export: once the document is there, straight to the save
  // dialog; a cancelled dialog leaves nothing for this window to do.
  const exportedOnce = useRef(false);
  useEffect(() => {
    if (!pdf || exportedOnce.current || load.kind === "loading" || (load.kind === "text" && !complete)) return;
    exportedOnce.current = true;
    if (load.kind !== "text") return;
    void exportPdf().then((path) => {
      if (path === null) close();
    });
  }, [pdf, load, complete, exportPdf, close]);

  const name = rel.slice(rel.lastIndexOf("/") + 1);
  return (
    <div className="pm-print">
      <div className="pm-print__bar">
        <button type="button" className="pm-btn pm-btn--primary" onClick={() => void print()}>
          Print…
        </button>
        <button
          type="button"
          className="pm-btn"
          onClick={() => void exportPdf()}
          disabled={load.kind !== "text" || exportState === "Exporting to PDF…"}
        >
          Export as PDF…
        </button>
        <button type="button" className="pm-btn" onClick={close}>
          Close
        </button>
        <span className="pm-print__name" title={rel}>
          {name}
        </span>
        {!exportState && load.kind === "text" && !complete && percent !== null && (
          <span className="pm-print__state" role="status">
            Preparing… {percent} %
          </span>
        )}
        {exportState && (
          <span className="pm-print__state" role="status" title={exportState}>
            {exportState}
          </span>
        )}
      </div>
      <div className="pm-print__settings">
        <PrintSettings prefs={prefs} update={updatePrefs} rowClass="pm-print__setting" labelClass="pm-print__setting-label" />
      </div>
      <div className={wide ? "pm-print__page is-wide" : "pm-print__page"}>
        <ReaderContext.Provider value={context}>
          <article
            className="pm-doc"
            ref={column}
            aria-busy={load.kind === "loading" || (load.kind === "text" && !complete) || undefined}
          >
            <Content load={load} onProgress={onProgress} onComplete={onComplete} />
          </article>
        </ReaderContext.Provider>
      </div>
    </div>
  );
}
