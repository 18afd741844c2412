import type { Blockquote, BlockContent, Paragraph, PhrasingContent, Root } from "mdast";
import { visit } from "unist-util-visit";

// A block quote whose first line is `[!type]` is a callout: GitHub's five
// alerts, and the notes apps' open set of types with a title of their own
// and folding. Recognised in the markdown tree, so the markers of raw HTML
// or code are never taken for one; what comes out is plain elements and
// classes that the sanitiser keeps as it keeps any others.

/** `[!type]`, then `-` (starts folded) or `+` (starts open), then the title. */
const MARKER = /^\[!([A-Za-z0-9][\w-]*)\]([+-])?[ \t]*/;

/** How each type looks: GitHub's five as GitHub draws them, the rest by family. */
const FAMILIES: Record<string, string> = {
  note: "note",
  tip: "tip",
  important: "important",
  warning: "warning",
  caution: "caution",
  hint: "tip",
  attention: "warning",
  abstract: "abstract",
  summary: "abstract",
  tldr: "abstract",
  info: "info",
  todo: "todo",
  success: "success",
  check: "success",
  done: "success",
  question: "question",
  help: "question",
  faq: "question",
  failure: "failure",
  fail: "failure",
  missing: "failure",
  danger: "danger",
  error: "danger",
  bug: "bug",
  example: "example",
  quote: "quote",
  cite: "quote",
};

export const CALLOUT_CLASS = "pm-callout";

export interface CalloutInfo {
  /** The type as written, lower-cased. */
  type: string;
  /** The look: a known family, "note" for any other type. */
  family: string;
  fold: "open" | "folded" | null;
}

/** The callout a block quote's first text starts, or null. */
export function calloutMarker(text: string): (CalloutInfo & { length: number }) | null {
  const m = MARKER.exec(text);
  if (!m) return null;
  const type = m[1].toLowerCase();
  const fold = m[2] === "-" ? "folded" : m[2] === "+" ? "open" : null;
  return { type, family: FAMILIES[type] ?? "note", fold, length: m[0].length };
}

function node(type: string, hName: string, className: string[], children: unknown[], extra: Record<string, unknown> = {}) {
  return { type, children, data: { hName, hProperties: { className, ...extra } } };
}

/** The first line's content after the marker (the title), and the rest of the paragraph. */
function splitFirstLine(children: PhrasingContent[]): { title: PhrasingContent[]; rest: PhrasingContent[] } {
  const title: PhrasingContent[] = [];
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.type === "break") return { title, rest: children.slice(i + 1) };
    if (child.type === "text" && child.value.includes("\n")) {
      const at = child.value.indexOf("\n");
      const before = child.value.slice(0, at);
      const after = child.value.slice(at + 1);
      if (before) title.push({ ...child, value: before });
      return { title, rest: [...(after ? [{ ...child, value: after }] : []), ...children.slice(i + 1)] };
    }
    title.push(child);
  }
  return { title, rest: [] };
}

function trimTitle(title: PhrasingContent[]): PhrasingContent[] {
  const last = title[title.length - 1];
  if (last?.type === "text") {
    const value = last.value.replace(/[ \t]+$/, "");
    return value ? [...title.slice(0, -1), { ...last, value }] : title.slice(0, -1);
  }
  return title;
}

function toCallout(quote: Blockquote): void {
  const first = quote.children[0];
  if (first?.type !== "paragraph") return;
  const head = first.children[0];
  if (head?.type !== "text") return;
  const marker = calloutMarker(head.value);
  if (!marker) return;
  const afterMarker = head.value.slice(marker.length);
  const phrasing = [...(afterMarker ? [{ ...head, value: afterMarker }] : []), ...first.children.slice(1)] as PhrasingContent[];
  const { title, rest } = splitFirstLine(phrasing);
  const shown = trimTitle(title);
  const label: PhrasingContent[] = shown.length
    ? shown
    : [{ type: "text", value: marker.type[0].toUpperCase() + marker.type.slice(1) }];
  const body: Blockquote["children"] = [...(rest.length ? [{ ...first, children: rest } as Paragraph] : []), ...quote.children.slice(1)];
  const foldable = marker.fold !== null;
  const classes = [CALLOUT_CLASS, `${CALLOUT_CLASS}--${marker.family}`];
  const titleNode = node("calloutTitle", foldable ? "summary" : "div", [`${CALLOUT_CLASS}__title`], [
    node("calloutIcon", "span", [`${CALLOUT_CLASS}__icon`], []),
    node("calloutLabel", "span", [`${CALLOUT_CLASS}__label`], label),
  ]);
  // Line breaks between the body's blocks, as a block quote's markup has them.
  const spaced = body.flatMap((b, i) => (i ? [{ type: "text", value: "\n" }, b] : [b]));
  const children = [titleNode, ...(body.length ? [node("calloutBody", "div", [`${CALLOUT_CLASS}__body`], spaced)] : [])];
  quote.children = children as unknown as BlockContent[];
  quote.data = {
    ...quote.data,
    hName: foldable ? "details" : "div",
    hProperties: { ...(quote.data as { hProperties?: object } | undefined)?.hProperties, className: classes, ...(marker.fold === "open" ? { open: true } : {}) },
  } as Blockquote["data"];
}

/** `> [!NOTE]`, `> [!info] Title`, `> [!faq]- Folded`: block quotes that open with a type become callouts. */
export function remarkCallouts() {
  return (tree: Root) => {
    visit(tree, "blockquote", (quote) => toCallout(quote));
  };
}
