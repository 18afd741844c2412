import { createElement, isValidElement, useMemo, type MouseEvent, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import rehypeRaw from "rehype-raw";
import rehypeSanitize from "rehype-sanitize";
import rehypeKatex from "rehype-katex";
import type { PluggableList } from "unified";
import "katex/dist/katex.min.css";
import "./styles.css";
import { useReader, type ReaderContextValue } from "./context";
import { remarkWikiLinks } from "./plugins/remark-wiki-links";
import { remarkSourceLines } from "./plugins/remark-source-lines";
import { rehypeSinglePrefix } from "./plugins/rehype-single-prefix";
import { sanitizeSchema, urlTransform } from "./sanitize";
import { slugify } from "./slug";
import { CodeBlock } from "./CodeBlock";
import { DataView } from "./DataView";
import { DocImage } from "./DocImage";
import { MermaidDiagram } from "./MermaidDiagram";
import { ChartView } from "./ChartView";
import { detectDataFormat } from "./dataFormat";

export interface MarkdownViewProps {
  source: string;
  sourceLineOffset?: number;
}

/** Text content of rendered children, as the heading ids need it. */
export function textOf(node: ReactNode): string {
  if (typeof node === "string" || typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join("");
  if (isValidElement<{ children?: ReactNode }>(node)) return textOf(node.props.children);
  return "";
}

const WEB_LINK = /^https?:\/\//i;

const rehypePlugins: PluggableList = [rehypeRaw, rehypeSinglePrefix, [rehypeSanitize, sanitizeSchema], rehypeKatex];

const HEADINGS = ["h1", "h2", "h3", "h4", "h5", "h6"] as const;

function makeComponents(
  theme: ReaderContextValue["theme"],
  openExternal: ReaderContextValue["openExternal"],
  onLink: ReaderContextValue["onLink"],
): Components {
  const components: Components = {
    pre: ({ children }) => <>{children}</>,
    code: ({ className, children }) => {
      const lang = /language-([\w-]+)/.exec(className ?? "")?.[1] ?? null;
      const text = textOf(children).replace(/\n$/, "");
      if (lang === null && !text.includes("\n")) return <code className="pm-inline-code">{children}</code>;
      if (lang === "mermaid") return <MermaidDiagram code={text} theme={theme} />;
      if (lang === "chart" || lang === "vega-lite" || lang === "vega") {
        return <ChartView kind={lang} code={text} theme={theme} />;
      }
      const format = detectDataFormat(lang, text);
      if (format) return <DataView text={text} format={format} embedded />;
      return <CodeBlock lang={lang} code={text} />;
    },
    a: ({ href, className, id, children }) => {
      const target = href ?? "";
      const onClick = (e: MouseEvent<HTMLAnchorElement>) => {
        if (target.startsWith("#")) return;
        // The renderer never navigates the page: the host decides where a link goes.
        e.preventDefault();
        if (WEB_LINK.test(target)) openExternal(target);
        else onLink(target);
      };
      return (
        <a href={href} className={className} id={id} onClick={onClick}>
          {children}
        </a>
      );
    },
    img: ({ src, alt }) => <DocImage src={src} alt={alt} />,
  };
  for (const tag of HEADINGS) {
    components[tag] = ({ children }) => createElement(tag, { id: slugify(textOf(children)) }, children);
  }
  return components;
}

export function MarkdownView({ source, sourceLineOffset = 0 }: MarkdownViewProps) {
  const { resolveWiki, docDir, theme, openExternal, onLink } = useReader();

  const remarkPlugins = useMemo<PluggableList>(
    () => [
      remarkGfm,
      [remarkMath, { singleDollarTextMath: false }],
      [remarkWikiLinks, { resolve: (t: string) => resolveWiki(t, docDir), docDir }],
      [remarkSourceLines, { offset: sourceLineOffset }],
    ],
    [resolveWiki, docDir, sourceLineOffset],
  );
  // Rebuilt only on these, so diagrams and charts are not torn down by unrelated renders.
  const components = useMemo(() => makeComponents(theme, openExternal, onLink), [theme, openExternal, onLink]);

  return (
    <Markdown
      remarkPlugins={remarkPlugins}
      rehypePlugins={rehypePlugins}
      components={components}
      urlTransform={urlTransform}
    >
      {source}
    </Markdown>
  );
}
