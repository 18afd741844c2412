import { Children, cloneElement, createElement, isValidElement, useMemo, type MouseEvent, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import rehypeSanitize from "rehype-sanitize";
import type { Element } from "hast";
import type { PluggableList } from "unified";
import "katex/dist/katex.min.css";
import "./styles.css";
import { useReader, type ReaderContextValue } from "./context";
import { remarkWikiLinks } from "./plugins/remark-wiki-links";
import { remarkSourceLines } from "./plugins/remark-source-lines";
import { rehypeSinglePrefix } from "./plugins/rehype-single-prefix";
import { rehypeLowerCaseSchemes } from "./plugins/rehype-lower-case-schemes";
import { INLINE_PICTURE_PROP, rehypeInlinePictures } from "./plugins/rehype-inline-pictures";
import { remarkChunkedParse } from "./plugins/remark-chunked-parse";
import { rehypeRawWhenNeeded } from "./plugins/rehype-raw-when-needed";
import { MATH_MARKUP_TAG, rehypeKatexMarkup, type MathMarkupData } from "./plugins/rehype-katex-markup";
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

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

/** The text of a piece of KaTeX markup, as its elements would give it. */
function markupText(html: string): string {
  return html
    .replace(/<[^>]*>/g, "")
    .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, ref: string) => {
      if (ref[0] !== "#") return ENTITIES[ref.toLowerCase()] ?? whole;
      const code = ref[1] === "x" || ref[1] === "X" ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return String.fromCodePoint(code);
    });
}

// KaTeX writes each formula twice: as MathML (with its TeX source) for
// screen readers, and as the markup on screen. A heading's text is what the
// reader sees, once, as a wiki link to it spells it.
const KATEX_MATHML_CLASS = "katex-mathml";
const KATEX_MATHML = /<span class="katex-mathml">[\s\S]*?<\/math><\/span>/g;

/** Text content of rendered children, as the heading ids need it. */
export function textOf(node: ReactNode): string {
  if (typeof node === "string" || typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join("");
  if (isValidElement<{ children?: ReactNode; node?: Element; className?: string }>(node)) {
    if (node.type === MathMarkup) {
      return markupText((node.props.node?.data as unknown as MathMarkupData).inner.replace(KATEX_MATHML, ""));
    }
    if (node.props.className === KATEX_MATHML_CLASS) return "";
    return textOf(node.props.children);
  }
  return "";
}

const WEB_LINK = /^https?:\/\//i;

// Raw HTML, then sanitising, then math: KaTeX's markup is never sanitised.
// The raw step is skipped when there is no raw HTML and KaTeX's markup is
// inserted as KaTeX wrote it; both give the same page as running rehype-raw
// and rehype-katex unconditionally, which the tests check.
export const rehypePlugins: PluggableList = [
  rehypeRawWhenNeeded,
  rehypeSinglePrefix,
  rehypeLowerCaseSchemes,
  [rehypeSanitize, sanitizeSchema],
  rehypeInlinePictures,
  rehypeKatexMarkup,
];

export function remarkPluginsFor(
  resolveWiki: ReaderContextValue["resolveWiki"],
  docDir: string,
  sourceLineOffset: number,
): PluggableList {
  return [
    remarkChunkedParse,
    remarkGfm,
    [remarkMath, { singleDollarTextMath: false }],
    [remarkWikiLinks, { resolve: (t: string) => resolveWiki(t, docDir), docDir }],
    [remarkSourceLines, { offset: sourceLineOffset }],
  ];
}

function MathMarkup({ node }: { node?: Element }) {
  const data = node?.data as unknown as MathMarkupData;
  return <span className={data.outerClass} dangerouslySetInnerHTML={{ __html: data.inner }} />;
}

interface CodeProps {
  className?: string;
  children?: ReactNode;
  inBlock?: boolean;
}

/** Content for screen readers only (the footnotes' label); the renderer's stylesheet hides it. */
export const VISUALLY_HIDDEN = "pm-visually-hidden";
// How the markdown library marks the footnotes' label.
const FOOTNOTE_LABEL_CLASS = "sr-only";

const HEADINGS = ["h1", "h2", "h3", "h4", "h5", "h6"] as const;

export function makeComponents(
  theme: ReaderContextValue["theme"],
  openExternal: ReaderContextValue["openExternal"],
  onLink: ReaderContextValue["onLink"],
): Components {
  const code = ({ className, children, inBlock }: CodeProps) => {
    if (!inBlock) return <code className="pm-inline-code">{children}</code>;
    // The whole language word, so c++ and c# are not taken for c.
    const lang = /(?:^|\s)language-(\S+)/.exec(className ?? "")?.[1] ?? null;
    const text = textOf(children).replace(/\n$/, "");
    if (lang === "mermaid") return <MermaidDiagram code={text} theme={theme} />;
    if (lang === "chart" || lang === "vega-lite" || lang === "vega") {
      return <ChartView kind={lang} code={text} theme={theme} />;
    }
    const format = detectDataFormat(lang, text);
    if (format) return <DataView text={text} format={format} embedded />;
    return <CodeBlock lang={lang} code={text} />;
  };
  const components: Components = {
    // A code element inside pre is a block, whatever its length: fences,
    // indented code and raw <pre><code> alike. Anything else is a code span.
    pre: ({ children }) => (
      <>
        {Children.map(children, (child) =>
          isValidElement<CodeProps>(child) && child.type === code ? cloneElement(child, { inBlock: true }) : child,
        )}
      </>
    ),
    code,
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
    img: ({ src, alt, width, height, ...rest }) => (
      <DocImage src={src} alt={alt} width={width} height={height} inline={INLINE_PICTURE_PROP in rest} />
    ),
  };
  (components as Record<string, unknown>)[MATH_MARKUP_TAG] = MathMarkup;
  for (const tag of HEADINGS) {
    components[tag] = ({ children, className }) => {
      const id = slugify(textOf(children));
      // The footnotes' label is written for screen readers only: it stays
      // out of sight and out of the outline.
      const hidden = className?.split(" ").includes(FOOTNOTE_LABEL_CLASS);
      return createElement(tag, hidden ? { id, className: VISUALLY_HIDDEN } : { id }, children);
    };
  }
  return components;
}

export function MarkdownView({ source, sourceLineOffset = 0 }: MarkdownViewProps) {
  const { resolveWiki, docDir, theme, openExternal, onLink } = useReader();

  const remarkPlugins = useMemo(
    () => remarkPluginsFor(resolveWiki, docDir, sourceLineOffset),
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
