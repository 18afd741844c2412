import { useEffect, useRef, useState, type MouseEvent } from "react";
import type { Theme } from "../context";
import { loadMermaid } from "../engines";
import { errorMessage } from "../errorMessage";
import { scaleSvgToText } from "../svgScale";
import { useEngineLinks } from "../links";
import { BlockBox, type FencedBlockProps } from "./Block";
import { WithPaperCopy } from "./PaperCopy";

const XLINK = "http://www.w3.org/1999/xlink";

// Page-wide so that two diagrams never hand the engine the same element id.
let renderCount = 0;

// The engine's configuration is global and its renders wait in a queue of
// its own, reading the configuration when their turn comes: a render set up
// for one theme would be drawn with whatever the next diagram set (a dark
// diagram drawn beside its light copy for paper came out light). Each
// diagram sets the configuration and renders in a turn of its own.
let turn: Promise<unknown> = Promise.resolve();
function inTurn<T>(run: () => Promise<T>): Promise<T> {
  const result = turn.then(run);
  turn = result.catch(() => undefined);
  return result;
}

export interface MermaidDiagramProps {
  code: string;
  theme: Theme;
}

export function MermaidDiagram({ code, theme }: MermaidDiagramProps) {
  const ref = useRef<HTMLElement>(null);
  const [svg, setSvg] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const follow = useEngineLinks();

  useEffect(() => {
    let live = true;
    setError(null);
    (async () => {
      try {
        const { mermaid, DOMPurify } = await loadMermaid();
        if (!live) return;
        const out = await inTurn(() => {
          if (!live) return Promise.resolve(null);
          const width = Math.round(ref.current?.getBoundingClientRect().width ?? 0);
          mermaid.initialize({
            startOnLoad: false,
            securityLevel: "strict",
            theme: theme === "dark" ? "dark" : "default",
            htmlLabels: false,
            flowchart: { htmlLabels: false },
            themeCSS: ".grid .tick text { font-size: 13px; }",
            // Without this a failed parse leaves the engine's error picture in the page body.
            suppressErrorRendering: true,
            ...(width > 0 ? { gantt: { useWidth: width } } : {}),
          });
          return mermaid.render(`pm-mermaid-${++renderCount}`, code);
        });
        if (!live || out === null) return;
        const clean = DOMPurify.sanitize(out.svg, {
          USE_PROFILES: { svg: true, svgFilters: true },
          ADD_TAGS: ["style"],
        });
        setSvg(scaleSvgToText(clean));
      } catch (e) {
        if (live) setError(errorMessage(e));
      }
    })();
    return () => {
      live = false;
    };
  }, [code, theme]);

  if (error !== null) {
    return (
      <BlockBox className="pm-diagram pm-diagram--error" ref={ref} role="img" aria-label="Diagram failed to render">
        {/* A parse error points at the fault with a "---^" line under the source line. */}
        <p className="pm-diagram__msg pm-diagram__msg--pre">{`Diagram error: ${error}`}</p>
        <pre>
          <code>{code}</code>
        </pre>
      </BlockBox>
    );
  }
  if (svg === null) {
    return (
      <BlockBox className="pm-diagram pm-diagram--loading" ref={ref} busy>
        Rendering diagram…
      </BlockBox>
    );
  }
  // A node's link (click … href) is an SVG anchor, which the web view would
  // not follow: it goes through the reader's link handling instead.
  const onClick = (e: MouseEvent<HTMLElement>) => {
    const a = (e.target as Element).closest("a");
    const href = a?.getAttribute("href") ?? a?.getAttributeNS(XLINK, "href");
    if (href != null && follow(href)) e.preventDefault();
  };
  return <BlockBox className="pm-diagram" ref={ref} onClick={onClick} dangerouslySetInnerHTML={{ __html: svg }} />;
}

/** A mermaid fence: the diagram, with its light copy for paper under the dark theme. */
export function DiagramBlock({ text, theme }: FencedBlockProps) {
  return <WithPaperCopy theme={theme} draw={(t) => <MermaidDiagram code={text} theme={t} />} />;
}
