// A piece of the text shown as it is written, for a piece the parser could
// not get through: its parse ran past its budget (hostile or pathological
// text) or failed. The rest of the document renders as usual around it.
import type { RootContent as MdContent } from "mdast";
import type { ElementContent } from "hast";
import type { Piece } from "../plugins/remark-chunked-parse";
import { FAILED, TOO_LONG } from "./parseAhead";

export type PlainReason = typeof TOO_LONG | typeof FAILED;

export const PLAIN_NOTES: Record<PlainReason, string> = {
  [TOO_LONG]: "This part took too long to render and is shown as plain text.",
  [FAILED]: "This part could not be rendered and is shown as plain text.",
};

export const PLAIN_PIECE_CLASS = "pm-plain-piece";

const element = (tagName: string, className: string, value: string): ElementContent => ({
  type: "element",
  tagName,
  properties: { className: [className] },
  children: [{ type: "text", value }],
});

/** The piece as one block: a one-line note, then its text, preformatted. */
export function plainPiece(piece: Piece, reason: PlainReason): MdContent[] {
  const text = piece.text.replace(/\s+$/, "");
  const lines = text.split("\n");
  const end = { line: piece.line + lines.length, column: lines[lines.length - 1].length + 1, offset: piece.offset + text.length };
  return [
    {
      type: "paragraph",
      children: [],
      position: { start: { line: piece.line + 1, column: 1, offset: piece.offset }, end },
      data: {
        hName: "div",
        hProperties: { className: [PLAIN_PIECE_CLASS] },
        hChildren: [element("p", `${PLAIN_PIECE_CLASS}__note`, PLAIN_NOTES[reason]), element("div", `${PLAIN_PIECE_CLASS}__text`, text)],
      },
    },
  ];
}
