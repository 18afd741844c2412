// The document area until the full document view arrives: it loads the
// current document, renders it by kind, and restores the pending scroll.
import { useEffect, useLayoutEffect, useMemo, useState } from "react";
import {
  DataView,
  MarkdownView,
  ReaderContext,
  buildWikiIndex,
  dataFormatForPath,
  dirName,
  joinPath,
  makeWikiResolver,
  splitFrontMatter,
  type ReaderContextValue,
} from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { TreeNode } from "../host/protocol";
import type { ThemeName } from "../prefs/prefs";
import { scrollToAnchor, type Shell } from "../app/useShell";

type Load = { kind: "loading" } | { kind: "text"; text: string; doc: string } | { kind: "error"; message: string };

interface Props {
  files: FileAccess;
  shell: Shell;
  doc: string;
  tree: TreeNode | null;
  theme: ThemeName;
  wide: boolean;
  split: boolean;
}

const MARKDOWN_LINK = /\.(md|markdown)$/i;

function Content({ load }: { load: Load }) {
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
  if (/\.txt$/i.test(load.doc)) return <pre className="pm-doc__txt">{load.text}</pre>;
  const { meta, body, lineOffset } = splitFrontMatter(load.text);
  return (
    <>
      {meta.title && <div className="pm-doc__frontmatter">{meta.title}</div>}
      <MarkdownView source={body} sourceLineOffset={lineOffset} />
    </>
  );
}

export function DocumentArea({ files, shell, doc, tree, theme, wide, split }: Props) {
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const { reload, openDocument, raiseNote, readerRef, takePending } = shell;

  useEffect(() => {
    let live = true;
    files.readText(doc).then(
      (text) => live && setLoad({ kind: "text", text, doc }),
      (e: unknown) => live && setLoad({ kind: "error", message: e instanceof Error ? e.message : String(e) }),
    );
    return () => {
      live = false;
    };
  }, [files, doc, reload]);

  // Once the new content is on the page, put the reader where it asked to be.
  useLayoutEffect(() => {
    if (load.kind === "loading") return;
    const frame = requestAnimationFrame(() => {
      const { offset, anchor } = takePending();
      const pane = readerRef.current;
      if (pane) pane.scrollTop = offset;
      if (anchor) scrollToAnchor(pane, anchor);
    });
    return () => cancelAnimationFrame(frame);
  }, [load, readerRef, takePending]);

  const wiki = useMemo(() => makeWikiResolver(buildWikiIndex(tree)), [tree]);
  const context = useMemo<ReaderContextValue>(
    () => ({
      fileAccess: files,
      docDir: dirName(doc),
      docRel: doc,
      theme,
      openExternal: (url) => void files.openExternal(url).catch(() => {}),
      onLink: (href) => {
        const hash = href.indexOf("#");
        const path = hash < 0 ? href : href.slice(0, hash);
        const fragment = hash < 0 ? null : href.slice(hash + 1);
        if (!path) return;
        files.resolveLink(doc, path).then(
          (r) => {
            if (!r.inRoot) raiseNote(`"${path}" is outside the open folder.`);
            else if (MARKDOWN_LINK.test(path)) openDocument(joinPath(dirName(doc), path), fragment);
            else raiseNote(`Can't open "${path}" in the reader (not a markdown file).`);
          },
          (e: unknown) => raiseNote(`Couldn't resolve that link: ${e instanceof Error ? e.message : String(e)}`),
        );
      },
      resolveWiki: wiki,
    }),
    [files, doc, theme, wiki, openDocument, raiseNote],
  );

  const classes = ["pm-main__doc", wide ? "is-wide" : "", split ? "is-split" : ""].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      <div className="pm-split">
        <div className="pm-reader" ref={(el) => (readerRef.current = el)}>
          <ReaderContext.Provider value={context}>
            <article className="pm-doc" data-testid={load.kind === "text" ? "doc" : undefined}>
              <Content load={load} />
            </article>
          </ReaderContext.Provider>
        </div>
      </div>
    </div>
  );
}
