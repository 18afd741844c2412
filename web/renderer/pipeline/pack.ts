// A huge document's units wait far from the view most of their time: their
// trees, kept as objects, took gigabytes (a 2 MB document's units are some
// 170,000 nodes, 18 MB as text). Packed, they are their text compressed,
// about a tenth of that, unpacked only when a unit comes near the reader.
import type { Element, RootContent } from "hast";
import type { PackedUnit } from "./protocol";
import { standInText } from "../standInText";

/** A unit's nodes packed: compressed where the engine compresses, their text otherwise. */
export type PackedNodes = ArrayBuffer | string;

const FORMAT = "gzip";
const canCompress = () => typeof CompressionStream !== "undefined" && typeof Response !== "undefined";

// Where each node stands in the markdown is no part of what is shown.
const withoutPositions = (key: string, value: unknown) => (key === "position" ? undefined : value);

export async function pack(nodes: RootContent[]): Promise<PackedNodes> {
  const text = JSON.stringify(nodes, withoutPositions);
  if (!canCompress()) return text;
  const stream = new Response(text).body!.pipeThrough(new CompressionStream(FORMAT));
  return new Response(stream).arrayBuffer();
}

export async function unpack(packed: PackedNodes): Promise<RootContent[]> {
  if (typeof packed === "string") return JSON.parse(packed) as RootContent[];
  const stream = new Response(packed).body!.pipeThrough(new DecompressionStream(FORMAT));
  return JSON.parse(await new Response(stream).text()) as RootContent[];
}

type Node = RootContent | Element;

/** Whether line markers sit below the top level (blocks that raw HTML wraps). */
export function hasNestedMarker(nodes: Node[], depth = 0): boolean {
  return nodes.some(
    (n) => n.type === "element" && ((depth > 0 && n.properties.dataSourceLine !== undefined) || hasNestedMarker(n.children, depth + 1)),
  );
}

/** The unit as a page that windows it keeps it. */
export async function packUnit(nodes: RootContent[]): Promise<PackedUnit> {
  return { packed: await pack(nodes), standIn: standInText(nodes), nested: hasNestedMarker(nodes) };
}
