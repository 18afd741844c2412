// `![[note]]` on the page: a framed box with the note's name linking to it,
// and the note (or its section) below, read and rendered in place.
import { createElement, useContext, type ReactNode } from "react";
import type { Element } from "hast";
import { useReader } from "./context";
import { EMBED_CLASS } from "./plugins/remark-wiki-links";
import { decodePath, joinPath } from "./paths";
import { MAX_EMBED_DEPTH, NestingDepth, NotePreview } from "./NotePreview";

/** The note too deep to embed says so in its box. */
export const TOO_DEEP = "embedded too deeply";

/** Whether an element's classes make it an embedded note's box. */
export const isEmbedBox = (className: unknown) => typeof className === "string" && className.split(" ").includes(EMBED_CLASS);

function linkOf(node: Element | undefined): string | null {
  const a = node?.children.find((c): c is Element => c.type === "element" && c.tagName === "a");
  const href = a?.properties.href;
  return typeof href === "string" ? href : null;
}

interface EmbedProps {
  tag: "div" | "span";
  node?: Element;
  children?: ReactNode;
  [prop: string]: unknown;
}

export function EmbeddedNote({ tag, node, children, ...props }: EmbedProps) {
  const { docDir } = useReader();
  const depth = useContext(NestingDepth);
  const href = linkOf(node);
  const hash = href?.indexOf("#") ?? -1;
  const path = href === null ? null : joinPath(docDir, decodePath(hash < 0 ? href : href.slice(0, hash)));
  const fragment = href !== null && hash >= 0 ? href.slice(hash + 1) : null;
  let body: ReactNode = null;
  if (depth >= MAX_EMBED_DEPTH) body = <span className="pm-embed__note">{TOO_DEEP}</span>;
  else if (path && /\.(md|markdown)$/i.test(path)) {
    body = (
      <NotePreview
        path={path}
        fragment={fragment}
        failed={(message) => (
          <span className="pm-wikilink pm-wikilink--unresolved pm-embed__note" title={message}>
            {message}
          </span>
        )}
      />
    );
  }
  return createElement(tag, props, <span className="pm-embed__name">{children}</span>, body);
}
