import { Children, cloneElement, createElement, isValidElement, memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent, type ReactElement, type ReactNode } from "react";
import type { Components } from "react-markdown";
import type { Element } from "hast";
import "katex/dist/katex.min.css";
import "./styles.css";
import { useReader, type ReaderContextValue } from "./context";
import { wikiTargets } from "./plugins/remark-wiki-links";
import { INLINE_PICTURE_PROP } from "./plugins/rehype-inline-pictures";
import { MATH_MARKUP_TAG, type MathMarkupData } from "./plugins/math-markup";
import { useUnits } from "./pipeline/useUnits";
import { unpackedElement, withComponents, type Entry } from "./pipeline/elements";
import { slugify } from "./slug";
import { followLink } from "./links";
import { KATEX_MATHML, KATEX_MATHML_CLASS, markupText, headingIdsOnPage, withHeadingIds, withoutIds, type HeadingData } from "./headingIds";
import { EmbeddedNote, isEmbedBox } from "./EmbeddedNote";
import { OffscreenUnits, layOutUnitOf, skippedUnitOf } from "./offscreenUnits";
import { FencedBlock, Picture } from "./blocks";
import { StandIn, STAND_IN_CLASS, STAND_IN_UNDRAWN_ATTR } from "./standIn";
import { FIRST_SHOWN, UNIT_KEY_ATTR, UnitWindow, WINDOWED_CHARS } from "./unitWindow";
import { unfoldCalloutsForPrint } from "./callouts";

unfoldCalloutsForPrint();

export interface MarkdownViewProps {
  source: string;
  sourceLineOffset?: number;
  /** Renders again when it changes, also the same text (a reload); pieces that did not change are kept. */
  revision?: unknown;
  /** After each slice of the document is on the page: the first screen first, then the rest. */
  onProgress?: () => void;
  /** Once the whole document is on the page, after every render. */
  onComplete?: () => void;
  /** When rendering failed; without it the message shows in place of the document. */
  onError?: (message: string) => void;
  /**
   * Lets the engine skip what is far off screen, with guessed heights until
   * the reader comes near it, for a page that scrolls: a long page then
   * costs only what is in view. Not for a page that is printed.
   */
  skipUnseen?: boolean;
  /**
   * With `skipUnseen`, a text of at least this many characters is windowed:
   * only the units near the view are in the page as themselves.
   */
  windowedFrom?: number;
  /**
   * A note shown inside another (an embed, a preview card): its elements
   * carry no ids, which would stand beside the page's own and catch its
   * anchors.
   */
  nested?: boolean;
}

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
  openExternal: ReaderContextValue["openExternal"],
  onLink: ReaderContextValue["onLink"],
): Components {
  const code = ({ className, children, inBlock }: CodeProps) => {
    if (!inBlock) return <code className="pm-inline-code">{children}</code>;
    // The whole language word, so c++ and c# are not taken for c.
    const lang = /(?:^|\s)language-(\S+)/.exec(className ?? "")?.[1] ?? null;
    return <FencedBlock lang={lang} text={textOf(children).replace(/\n$/, "")} />;
  };
  const components: Components = {
    // A code element that a pre wraps alone is a block, whatever its length:
    // fences, indented code and raw <pre><code> alike; its frame is its own.
    // A raw pre of anything else (ASCII art, a code span among text) stays a
    // pre, so its line breaks and spaces are kept. Anything else is a code span.
    pre: ({ children }) => {
      const all = Children.toArray(children);
      const blocks = all.filter((c) => !(typeof c === "string" && c.trim() === ""));
      const only = blocks.length === 1 ? blocks[0] : null;
      if (isValidElement<CodeProps>(only) && only.type === code) return cloneElement(only, { inBlock: true });
      return <pre className="pm-pre">{children}</pre>;
    },
    code,
    a: ({ href, className, id, children }) => {
      const target = href ?? "";
      const onClick = (e: MouseEvent<HTMLAnchorElement>) => {
        if (followLink(target, { openExternal, onLink })) e.preventDefault();
      };
      return (
        <a href={href} className={className} id={id} onClick={onClick}>
          {children}
        </a>
      );
    },
    img: ({ src, alt, width, height, ...rest }) => (
      <Picture src={src} alt={alt} width={width} height={height} inline={INLINE_PICTURE_PROP in rest} />
    ),
    div: ({ node, ...props }) => (isEmbedBox(props.className) ? <EmbeddedNote tag="div" node={node} {...props} /> : createElement("div", props)),
    span: ({ node, ...props }) => (isEmbedBox(props.className) ? <EmbeddedNote tag="span" node={node} {...props} /> : createElement("span", props)),
  };
  (components as Record<string, unknown>)[MATH_MARKUP_TAG] = MathMarkup;
  for (const tag of HEADINGS) {
    components[tag] = ({ children, className, node }) => {
      // A repeated heading carries its numbered id; any other is its slug.
      const data = node?.data as HeadingData | undefined;
      const id: { id?: string } = data?.noId ? {} : { id: data?.headingId ?? slugify(textOf(children)) };
      // The footnotes' label is written for screen readers only: it stays
      // out of sight and out of the outline.
      const hidden = className?.split(" ").includes(FOOTNOTE_LABEL_CLASS);
      return createElement(tag, hidden ? { ...id, className: VISUALLY_HIDDEN } : { ...id }, children);
    };
  }
  return components;
}

/**
 * The box around one unit's blocks. A plain block box: margins collapse
 * through it as if the blocks stood in the column itself, so the page looks
 * as one run of the blocks would (a box the engine may skip keeps the same
 * gaps another way). It keeps the column's own children few, which the
 * engine walks on every layout and paint while pieces arrive.
 */
export const UNIT_CLASS = "pm-unit";

/** Lays out the skipped unit box holding `node`, so that text inside it can be measured; answers how to hand it back. */
export function layOutUnitAround(node: Node): () => void {
  return layOutUnitOf(node, UNIT_CLASS);
}

/**
 * The unit box holding `node` while the engine skips it: nothing inside it
 * is measured, and the box stands for where its content is.
 */
export function skippedUnitAround(node: Node): HTMLElement | null {
  return skippedUnitOf(node, UNIT_CLASS);
}

/** The blocks of a rendered document without the unit boxes around them, as a standalone copy wants them. */
export function unwrapUnits<T extends Node>(root: T): T {
  for (const unit of Array.from((root as unknown as ParentNode).querySelectorAll(`.${UNIT_CLASS}`))) {
    unit.replaceWith(...Array.from(unit.childNodes));
  }
  return root;
}

interface UnitProps {
  element: ReactElement;
  onChange?: (box: HTMLDivElement) => void;
}

/** Holds one unit's elements, so that a new slice leaves the units before it untouched. */
export const Unit = memo(function Unit({ element, onChange }: UnitProps) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (box.current) onChange?.(box.current);
  }, [element, onChange]);
  return (
    <div className={UNIT_CLASS} ref={box}>
      {element}
    </div>
  );
});

/**
 * A unit of a windowed page: itself near the view, its stand-in elsewhere.
 * The box stays the same when the unit turns into its stand-in and back.
 * The unit's elements are made from its packed nodes when it is to be
 * shown, and dropped with them when it goes back to its stand-in: far
 * units hold no elements and no trees.
 */
const WindowedUnit = memo(function WindowedUnit({ entry, unitWindow }: { entry: Entry; unitWindow: UnitWindow }) {
  const box = useRef<HTMLDivElement>(null);
  const key = entry.reactKey;
  const wanted = useSyncExternalStore(
    useCallback((changed: () => void) => unitWindow.subscribe(key, changed), [unitWindow, key]),
    () => unitWindow.has(key),
  );
  const [built, setBuilt] = useState<{ entry: Entry; element: ReactElement } | null>(null);
  useEffect(() => {
    if (!wanted) {
      // Not set in every new unit's effect: that would render them all once more.
      if (held.current) setBuilt(null);
      return;
    }
    let live = true;
    void unpackedElement(entry, withHeadingIds).then((element) => live && setBuilt({ entry, element }));
    return () => {
      live = false;
    };
  }, [wanted, entry]);
  const held = useRef(false);
  held.current = built !== null;
  // A unit in view that a reload changed shows as it was until its new
  // elements are made, as a whole page does until its next commit: not as
  // its stand-in, a blank box for a frame or more.
  const itself = wanted && built ? built.element : null;
  const text = entry.packed!.standIn;
  useLayoutEffect(() => {
    if (box.current) unitWindow.placed(box.current, text.text.length, itself !== null);
  }, [unitWindow, text, itself]);
  useLayoutEffect(() => {
    const el = box.current;
    return () => {
      if (el) unitWindow.removed(key, el);
    };
  }, [unitWindow, key]);
  const undrawn = itself === null && text.undrawn;
  return (
    <div
      className={itself ? UNIT_CLASS : `${UNIT_CLASS} ${STAND_IN_CLASS}`}
      style={WINDOWED_BOX}
      ref={box}
      {...{ [UNIT_KEY_ATTR]: key }}
      {...(undrawn ? { [STAND_IN_UNDRAWN_ATTR]: "" } : {})}
    >
      {itself ?? <StandIn text={text} ids={entry.ids ?? text.slugs} />}
    </div>
  );
});

// A windowed unit's box holds its blocks' margins, so that its height is the
// same shown and standing as its text.
const WINDOWED_BOX = { display: "flow-root" } as const;

/**
 * The document, rendered off the page's thread and put on the page piece by
 * piece as pieces are done: the first screen at once, the rest in slices
 * that leave the window responsive. The page's markup is the same as one
 * run of the whole pipeline gives.
 */
export function MarkdownView({ source, sourceLineOffset = 0, revision, onProgress, onComplete, onError, skipUnseen = false, windowedFrom = WINDOWED_CHARS, nested = false }: MarkdownViewProps) {
  const { resolveWiki, docDir, openExternal, onLink } = useReader();
  // Rebuilt only on these, so diagrams, charts and data views are not torn down by unrelated renders.
  const components = useMemo(() => makeComponents(openExternal, onLink), [openExternal, onLink]);
  // The worker cannot call the page, so the page answers every wiki target
  // in the text beforehand; one the worker met without an answer (spelled
  // with escapes, say) is asked for afterwards and the text renders again.
  const [late, setLate] = useState<Record<string, string | null>>({});
  const wiki = useMemo(() => {
    const map: Record<string, string | null> = {};
    for (const target of [...wikiTargets(source), ...Object.keys(late)]) map[target] = resolveWiki(target, docDir);
    return map;
  }, [source, resolveWiki, docDir, late]);
  const misses = useCallback(
    (targets: string[]) => {
      if (targets.some((t) => resolveWiki(t, docDir) !== null)) {
        setLate((prev) => Object.fromEntries([...Object.keys(prev), ...targets].map((t) => [t, null])));
      }
    },
    [resolveWiki, docDir],
  );
  const packed = skipUnseen && !nested && source.length >= windowedFrom;
  const { entries, error } = useUnits(
    { source, lineOffset: sourceLineOffset, docDir, wiki, revision, components, packed },
    { progress: onProgress, complete: onComplete, error: onError, misses },
  );
  const [uniqueIds] = useState(headingIdsOnPage);
  const current = useMemo(() => {
    const all = entries.map((e) => withComponents(e, components));
    return nested ? withoutIds(all, components) : uniqueIds(all, components);
  }, [uniqueIds, entries, components, nested]);
  // A huge text is windowed: only the units near the view are themselves.
  // Decided anew only when the page's units change: until the next text's
  // first units are in, the page still shows the last text's, which must
  // not all be built as themselves (leaving 10 MB for a small note froze
  // the window for 20 s doing so).
  const windowed = (current[0] ?? entries[0])?.packed !== undefined;
  // Units report themselves when they are new or their content changed; the
  // whole commit's units are then handed over together, after one layout.
  const changed = useRef(new Set<HTMLDivElement>());
  const offscreen = useMemo(() => (skipUnseen && !windowed ? new OffscreenUnits(UNIT_CLASS) : null), [skipUnseen, windowed]);
  useEffect(() => () => offscreen?.dispose(), [offscreen]);
  const onUnitChange = useMemo(() => (offscreen ? (box: HTMLDivElement) => changed.current.add(box) : undefined), [offscreen]);
  const unitWindow = useMemo(() => (windowed ? new UnitWindow() : null), [windowed]);
  useEffect(() => () => unitWindow?.dispose(), [unitWindow]);
  if (unitWindow) unitWindow.seed(current.slice(0, FIRST_SHOWN).map((e) => e.reactKey));
  useLayoutEffect(() => {
    if (!offscreen) return;
    const boxes = [...changed.current];
    changed.current.clear();
    offscreen.update(boxes);
  }, [current, offscreen]);
  if (error && !onError) return <p role="alert">{error}</p>;
  if (unitWindow) return current.map((e) => <WindowedUnit key={e.reactKey} entry={e} unitWindow={unitWindow} />);
  return (
    <>
      {current.map((e) => (
        <Unit key={e.reactKey} element={e.element} onChange={onUnitChange} />
      ))}
    </>
  );
}
