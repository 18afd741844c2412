import { useLayoutEffect, useMemo, useRef, useState } from "react";
import hljs from "highlight.js/lib/common";
import { useReader } from "../context";
import { BlockBox, type FencedBlockProps } from "./Block";

// Page-wide and never cleared, so the mark survives leaving and returning to a document.
const copied = new Set<string>();

/** Highlighted markup in exactly `lang`, or null: the language is never guessed. */
export function highlightCode(lang: string | null, code: string): string | null {
  if (!lang || !hljs.getLanguage(lang)) return null;
  try {
    return hljs.highlight(code, { language: lang, ignoreIllegals: true }).value;
  } catch {
    return null;
  }
}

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
  const html = useMemo(() => highlightCode(lang, code), [lang, code]);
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
    <BlockBox className="pm-code">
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
