// The document's definitions as one render finds them, piece by piece: link
// definitions, which a reference may use wherever in the text they stand,
// and footnote definitions, which the footnotes section shows.
import type { Definition, FootnoteDefinition, Root as MdRoot, RootContent as MdContent } from "mdast";
import { standInsMiss, type DefinedIds } from "../plugins/remark-chunked-parse";
import type { PieceMeta } from "./pieceFacts";

export class Definitions {
  private readonly links = new Map<string, { node: Definition; piece: number }>();
  private readonly notes = new Map<string, { node: FootnoteDefinition; piece: number }>();

  /**
   * The `piece`th piece's definitions; the first of each label in the text
   * wins, as in one conversion of the whole text, though pieces may be read
   * out of turn.
   */
  add(meta: PieceMeta, piece: number): void {
    for (const node of meta.definitions) {
      const id = String(node.identifier).toUpperCase();
      const had = this.links.get(id);
      if (!had || had.piece > piece) this.links.set(id, { node, piece });
    }
    for (const node of meta.footnotes) {
      const id = String(node.identifier).toUpperCase();
      const had = this.notes.get(id);
      if (had && had.piece <= piece) continue;
      // Set anew, so that the order within a piece is the text's.
      this.notes.delete(id);
      this.notes.set(id, { node, piece });
    }
  }

  has(label: string): boolean {
    return this.links.has(label);
  }

  /** Whether a definition of `label` in the `piece`th piece or later could still be the first. */
  open(label: string, piece: number): boolean {
    const d = this.links.get(label);
    return !d || d.piece > piece;
  }

  /** What the references to these labels link to. */
  digest(uses: string[]): string {
    return uses
      .map((id) => {
        const d = this.links.get(id)?.node;
        return d ? `${id}=${d.url}\u0000${d.title ?? ""}` : id;
      })
      .join(",");
  }

  /**
   * Every link definition the `piece`th piece may use but does not hold,
   * those of earlier pieces first, as the whole text's conversion would
   * find them; they render as nothing.
   */
  around(piece: number): { before: MdContent[]; after: MdContent[] } {
    const before: MdContent[] = [];
    const after: MdContent[] = [];
    for (const { node, piece: at } of this.links.values()) {
      if (at < piece) before.push(node);
      else if (at > piece) after.push(node);
    }
    return { before, after };
  }

  get linkNodes(): Definition[] {
    return [...this.links.values()].map((d) => d.node);
  }

  /** In the text's order. */
  get footnotes(): FootnoteDefinition[] {
    return [...this.notes.values()].sort((a, b) => a.piece - b.piece).map((d) => d.node);
  }
}

/**
 * The text's real labels when the stand-ins the pieces were parsed behind
 * (`labels`, guessed from its lines) do not stand in for what the pieces
 * define; null when they do.
 */
export function missedLabels(labels: string[], metas: readonly PieceMeta[], parseMarkdown: (text: string) => MdRoot): string[] | null {
  const seen: DefinedIds = { definition: new Set(), footnoteDefinition: new Set() };
  for (const meta of metas) {
    for (const id of meta.ids.definition) seen.definition.add(id);
    for (const id of meta.ids.footnoteDefinition) seen.footnoteDefinition.add(id);
  }
  return standInsMiss(labels, seen, parseMarkdown);
}
