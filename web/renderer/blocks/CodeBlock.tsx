import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { useReader } from "../context";
import { highlighter, useEngine } from "../engines";
import { BlockBox, type FencedBlockProps } from "./Block";

// Page-wide and never cleared, so the mark survives leaving and returning to a document.
const copied = new Set<string>();

export interface CodeBlockProps {
  lang: string | null;
  code: string;
  /** Whether the frame's bar names the language; off where a header above names it already. */
  showLang?: boolean;
}

export function CodeBlock({ lang, code, showLang = true }: CodeBlockProps) {
  const { docRel } = useReader();
  const key = `${docRel}\n${code}`;
  const [, rerender] = useState(0);
  // Code with a language shows as plain text until the highlighter has come
  // (its first use on a page fetches it), and is busy meanwhile, so that
  // what waits for a whole document waits for the colours too. Text without
  // a language is never highlighted: it needs no highlighter.
  const { engine, failed } = useEngine(highlighter, lang !== null);
  const html = useMemo(() => engine?.highlightCode(lang, code) ?? null, [engine, lang, code]);
  const codeRef = useRef<HTMLElement>(null);

  useLayoutEffect(() => {
    if (html === null && codeRef.current) codeRef.current.textContent = code;
  }, [html, code]);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code);
    } catch {
      return;
    }
    copied.add(key);
    rerender((n) => n + 1);
  };

  const shown = copied.has(key);
  return (
    <BlockBox className="pm-code" busy={lang !== null && engine === null && !failed}>
      <div className="pm-code__bar">
        {showLang && <span className="pm-code__lang">{lang ?? "text"}</span>}
        <button
          type="button"
          className={shown ? "pm-code__copy is-copied" : "pm-code__copy"}
          aria-label={shown ? "Copied to clipboard" : "Copy code"}
          onClick={copy}
        >
          {shown ? "✓ Copied" : "Copy"}
        </button>
      </div>
      <pre>
        {html !== null ? (
          <code className={`hljs language-${lang}`} dangerouslySetInnerHTML={{ __html: html }} />
        ) : (
          <code className="hljs" ref={codeRef} />
        )}
      </pre>
    </BlockBox>
  );
}

/** Any other fence: its code, highlighted when the language is one highlight.js knows. */
export function CodeFence({ lang, text }: FencedBlockProps) {
  return <CodeBlock lang={lang} code={text} />;
}
