// The print window's page: one document at 100 % in a plain frame, with a
// bar to open the print dialog or close the window. It never prints by itself.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { MarkdownView, ReaderContext, dirName, splitFrontMatter, type ReaderContextValue } from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { HostCalls } from "../files/hostCalls";
import type { TreeNode } from "../host/protocol";
import { errorMessage } from "../doc/links";
import { whenSettled } from "../doc/settled";
import { lazyWikiResolver } from "../doc/wikiIndex";
import type { PrintParams } from "./params";
import { loadEveryPicture } from "./pictures";

type Load =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "text"; text: string; tree: TreeNode | null };

interface Props {
  files: FileAccess;
  host: HostCalls | null;
  params: PrintParams;
}

const ignore = () => {};

function Content({ load }: { load: Load }) {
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
      <MarkdownView source={body} />
    </>
  );
}

export function PrintPage({ files, host, params }: Props) {
  const { rel, theme, wide } = params;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const column = useRef<HTMLElement>(null);

  useEffect(() => {
    let live = true;
    (async () => {
      // The page's gateway learns the window's root first; the tree only
      // serves wiki links, so data files stay out of it.
      await files.getInit();
      const [text, tree] = await Promise.all([files.readText(rel), files.tree(false)]);
      if (live) setLoad({ kind: "text", text, tree });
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
      // The host opens the dialog; a plain browser has only its own.
      if (host) await host.print().catch(() => window.print());
      else window.print();
    } finally {
      preparing.current = false;
    }
  }, [host]);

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

  const name = rel.slice(rel.lastIndexOf("/") + 1);
  return (
    <div className="pm-print">
      <div className="pm-print__bar">
        <button type="button" className="pm-btn pm-btn--primary" onClick={() => void print()}>
          Print…
        </button>
        <button type="button" className="pm-btn" onClick={close}>
          Close
        </button>
        <span className="pm-print__name" title={rel}>
          {name}
        </span>
      </div>
      <div className={wide ? "pm-print__page is-wide" : "pm-print__page"}>
        <ReaderContext.Provider value={context}>
          <article className="pm-doc" ref={column} aria-busy={load.kind === "loading" || undefined}>
            <Content load={load} />
          </article>
        </ReaderContext.Provider>
      </div>
    </div>
  );
}
