// The first screen of the reader until the application shell arrives: the
// folder and document the host was started with, the document rendered.
import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { hostBridge, invoke, type HostBridge } from "./host/bridge";
import type { InitInfo } from "./host/protocol";
import { MarkdownView, ReaderContext, dirName, splitFrontMatter, type ReaderContextValue } from "../renderer";

type State = { kind: "loading" } | { kind: "ready"; info: InitInfo } | { kind: "error"; text: string };
type Doc = { kind: "none" } | { kind: "loading" } | { kind: "text"; text: string } | { kind: "error"; text: string };

// The light palette, until the shell's theme tokens are on the page.
const LIGHT_TOKENS = {
  "--bg": "#ffffff",
  "--bg-elev": "#f6f6f4",
  "--bg-sunken": "#f0efea",
  "--fg": "#1c1b19",
  "--fg-muted": "#5f5e5a",
  "--border": "#e2e0d8",
  "--accent": "#6a5acd",
  "--accent-fg": "#ffffff",
  "--code-bg": "#f4f3ef",
  "--danger": "#b3261e",
  "--danger-bg": "#fbeceb",
  "--hl-comment": "#6e7781",
  "--hl-keyword": "#cf222e",
  "--hl-string": "#0a3069",
  "--hl-number": "#0550ae",
  "--hl-title": "#8250df",
  "--hl-type": "#953800",
  "--hl-attr": "#0550ae",
  "--hl-built": "#0550ae",
  "--hl-meta": "#116329",
  "--hl-tag": "#116329",
  "--text-scale": "1",
  "--font-mono": '"Cascadia Code", "Consolas", "SF Mono", ui-monospace, Menlo, monospace',
} as CSSProperties;

const ignore = () => {};

function DocumentPane({ bridge, rel }: { bridge: HostBridge; rel: string }) {
  const [doc, setDoc] = useState<Doc>({ kind: "loading" });

  useEffect(() => {
    let live = true;
    invoke(bridge, "fs_read_text", { rel }).then(
      (text) => live && setDoc({ kind: "text", text }),
      (text: unknown) => live && setDoc({ kind: "error", text: String(text) }),
    );
    return () => {
      live = false;
    };
  }, [bridge, rel]);

  const context = useMemo<ReaderContextValue>(
    () => ({
      fileAccess: { assetUrl: (asset: string) => invoke(bridge, "fs_asset", { rel: asset }) },
      docDir: dirName(rel),
      docRel: rel,
      theme: "light",
      openExternal: ignore,
      onLink: ignore,
      resolveWiki: () => null,
    }),
    [bridge, rel],
  );

  if (doc.kind === "loading") return <p>Loading…</p>;
  if (doc.kind === "error") {
    return (
      <p className="pm-foundation__error" role="alert" data-testid="doc-error">
        {doc.text}
      </p>
    );
  }
  if (doc.kind === "none") return null;
  const { body, lineOffset } = splitFrontMatter(doc.text);
  return (
    <ReaderContext.Provider value={context}>
      <article className="pm-doc" data-testid="doc">
        <MarkdownView source={body} sourceLineOffset={lineOffset} />
      </article>
    </ReaderContext.Provider>
  );
}

export function FoundationApp() {
  const [state, setState] = useState<State>({ kind: "loading" });

  useEffect(() => {
    const bridge = hostBridge();
    if (!bridge) {
      setState({ kind: "error", text: "This page runs inside parchlet-markdown." });
      return;
    }
    invoke(bridge, "get_init", {}).then(
      (info) => setState({ kind: "ready", info }),
      (text: unknown) => setState({ kind: "error", text: String(text) }),
    );
  }, []);

  if (state.kind === "loading") return <main className="pm-foundation">Loading…</main>;
  if (state.kind === "error") {
    return (
      <main className="pm-foundation">
        <p className="pm-foundation__error" role="alert">
          {state.text}
        </p>
      </main>
    );
  }
  const { root, initialDoc } = state.info;
  const bridge = hostBridge()!;
  return (
    <main className="pm-foundation" style={LIGHT_TOKENS}>
      <h1 className="pm-foundation__title">parchlet-markdown</h1>
      <dl className="pm-foundation__facts">
        <dt>Folder</dt>
        <dd className="pm-foundation__root" data-testid="root">
          {root ?? "No folder open"}
        </dd>
        <dt>First document</dt>
        <dd className="pm-foundation__doc" data-testid="initial-doc">
          {initialDoc ?? "None"}
        </dd>
      </dl>
      {initialDoc && <DocumentPane bridge={bridge} rel={initialDoc} />}
    </main>
  );
}
