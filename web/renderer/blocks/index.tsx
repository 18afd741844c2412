// The index of block kinds. A new kind is a file of its own, whose
// component draws its outer box with `BlockBox`, and a row here: the fences
// it takes, the component, and whether it takes its size late. Rows are
// asked in order; the first that takes a fence draws it.
import { useMemo } from "react";
import { useReader } from "../context";
import { Drawn, type BlockKind, type FencedBlockProps } from "./Block";
import { ChartBlock } from "./ChartView";
import { CodeFence } from "./CodeBlock";
import { DataBlock, isDataFence } from "./DataView";
import { DocImage, type DocImageProps } from "./DocImage";
import { DiagramBlock } from "./MermaidDiagram";

export const FENCED_KINDS: readonly BlockKind<FencedBlockProps>[] = [
  { languages: ["mermaid"], component: DiagramBlock, lateSize: true },
  { languages: ["chart", "vega-lite", "vega"], component: ChartBlock, lateSize: true },
  { languages: ["json", "yaml", "yml", "toml"], takes: isDataFence, component: DataBlock, lateSize: false },
  // Any other fence, with a language or none.
  { languages: [], takes: () => true, component: CodeFence, lateSize: false },
];

/** A picture comes from an image, never a fence. */
export const PICTURE_KIND: BlockKind<DocImageProps> = { languages: [], component: DocImage, lateSize: true };

export function fencedKindOf(lang: string | null, text: string): BlockKind<FencedBlockProps> {
  const taking = (kind: BlockKind<FencedBlockProps>) => (lang !== null && kind.languages.includes(lang)) || kind.takes?.(lang, text) === true;
  return FENCED_KINDS.find(taking) ?? FENCED_KINDS[FENCED_KINDS.length - 1];
}

/**
 * A fenced block as its kind draws it. The theme is read here, not built
 * into the renderer's overrides: a theme switch then redraws diagrams and
 * charts in place and leaves every other block as it was (an expanded data
 * view stays expanded, on the form it showed).
 */
export function FencedBlock({ lang, text }: { lang: string | null; text: string }) {
  const { theme } = useReader();
  const kind = useMemo(() => fencedKindOf(lang, text), [lang, text]);
  return <Drawn kind={kind} props={{ lang, text, theme }} />;
}

export function Picture(props: DocImageProps) {
  return <Drawn kind={PICTURE_KIND} props={props} />;
}
