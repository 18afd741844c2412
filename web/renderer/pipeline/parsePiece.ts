// Parsing one piece of the text into its markdown tree: some three quarters
// of what the pipeline costs, and the one step that needs nothing of the
// pieces before it, so that helper workers can do it ahead of the render.
import type { Root as MdRoot, RootContent as MdContent } from "mdast";
import { unified } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import { shift } from "../plugins/remark-chunked-parse";

export const parser = unified().use(remarkParse).use(remarkGfm).use(remarkMath, { singleDollarTextMath: false });

/** What parsing a piece needs: its text, stand-ins for the definitions elsewhere, and where it starts. */
export interface PieceJob {
  text: string;
  preamble: string;
  /** Lines and characters before the piece in the whole text. */
  line: number;
  offset: number;
}

/** The piece's top-level nodes, placed where they stand in the whole text; the stand-ins left out. */
export function parsePiece({ text, preamble, line, offset }: PieceJob): MdContent[] {
  const preambleLines = preamble.split("\n").length - 1;
  const tree = parser.parse(preamble + text) as MdRoot;
  const kept = tree.children.filter((n) => (n.position?.start.line ?? 0) > preambleLines);
  shift({ type: "root", children: kept } as MdRoot, line - preambleLines, offset - preamble.length);
  return kept;
}
