// Finished units into React elements: the markdown library's own last step,
// one unit at a time, and the cheap path for a unit the page already holds
// whose lines moved.
import { cloneElement, isValidElement, type ReactElement, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { Components } from "react-markdown";
import type { Element, RootContent } from "hast";
import { SOURCE_LINE_ATTR } from "../plugins/remark-source-lines";
import { hasNestedMarker, unpack } from "./pack";
import type { PackedUnit } from "./protocol";

export interface Entry {
  /** The worker's key, and the React key (the key with its occurrence, as a text may repeat). */
  key: string;
  reactKey: string;
  nodes: RootContent[];
  /** The line the nodes' markers were written for, and the line the unit is at now. */
  nodesLine: number;
  line: number;
  components: Components;
  element: ReactElement;
  /** Whether line markers sit below the top level (blocks that raw HTML wraps). */
  nested: boolean;
  /** A unit of a windowed page: its nodes packed (`nodes` is then empty), built only when shown. */
  packed?: PackedUnit;
  /** Its headings' ids, where they are not their plain slugs. */
  ids?: readonly string[];
}

function toElement(nodes: RootContent[], components: Components): ReactElement {
  return toJsxRuntime(
    { type: "root", children: nodes },
    { Fragment, components: components as never, ignoreInvalidStyle: true, jsx, jsxs, passKeys: true, passNode: true },
  ) as ReactElement;
}

/** The unit's elements with every top-level line marker moved by `delta`; everything below is kept as it is. */
function shiftLines(element: ReactElement, delta: number): ReactElement {
  if (delta === 0) return element;
  const children = (element.props as { children?: ReactNode }).children;
  const move = (child: ReactNode): ReactNode => {
    if (!isValidElement<Record<string, unknown>>(child)) return child;
    const line = child.props[SOURCE_LINE_ATTR];
    return line === undefined ? child : cloneElement(child, { [SOURCE_LINE_ATTR]: Number(line) + delta });
  };
  return cloneElement(element, {}, ...(Array.isArray(children) ? children.map(move) : [move(children)]));
}

type Node = RootContent | Element;

/** A copy of the nodes with every line marker, at any depth, moved by `delta`. */
function shiftNodes<T extends Node>(nodes: T[], delta: number): T[] {
  return nodes.map((n) => {
    if (n.type !== "element") return n;
    const line = n.properties.dataSourceLine;
    const properties = line === undefined ? n.properties : { ...n.properties, dataSourceLine: Number(line) + delta };
    return { ...n, properties, children: shiftNodes(n.children, delta) };
  });
}

type Fields = Omit<Entry, "element">;

// A unit's elements are made when the page first shows the unit as itself:
// a huge document's far units stand as their text and may never need them,
// and holding elements for all of them filled the web process's memory.
function lazyEntry(fields: Fields, build: () => ReactElement): Entry {
  let element: ReactElement | null = null;
  const entry = { ...fields } as Entry;
  Object.defineProperty(entry, "element", {
    enumerable: true,
    get: () => (element ??= build()),
  });
  return entry;
}

function fieldsOf(entry: Entry): Fields {
  const { key, reactKey, nodes, nodesLine, line, components, nested, packed, ids } = entry;
  return { key, reactKey, nodes, nodesLine, line, components, nested, packed, ids };
}

const UNBUILT = () => {
  throw new Error("a packed unit's elements are made by unpackedElement");
};

export function makePackedEntry(key: string, reactKey: string, packed: PackedUnit, line: number, components: Components): Entry {
  return lazyEntry({ key, reactKey, nodes: [], nodesLine: line, line, components, nested: packed.nested, packed }, UNBUILT);
}

/** A packed entry whose headings take these ids. */
export function withPackedIds(entry: Entry, ids: readonly string[]): Entry {
  return lazyEntry({ ...fieldsOf(entry), ids }, UNBUILT);
}

/**
 * A packed entry's elements, made from its unpacked nodes; `withIds` puts
 * its heading ids into them.
 */
export async function unpackedElement(entry: Entry, withIds: (nodes: RootContent[], ids: readonly string[]) => RootContent[]): Promise<ReactElement> {
  const { packed, ids, nested, line, nodesLine, components } = entry;
  if (!packed) return entry.element;
  let nodes = await unpack(packed.packed);
  if (ids) nodes = withIds(nodes, ids);
  if (!nested) return shiftLines(toElement(nodes, components), line - nodesLine);
  return toElement(line === nodesLine ? nodes : shiftNodes(nodes, line - nodesLine), components);
}

export function makeEntry(key: string, reactKey: string, nodes: RootContent[], line: number, components: Components): Entry {
  const nested = hasNestedMarker(nodes, 0);
  return lazyEntry({ key, reactKey, nodes, nodesLine: line, line, components, nested }, () => toElement(nodes, components));
}

/** A held unit at its new line and key. */
export function moveEntry(entry: Entry, reactKey: string, line: number): Entry {
  if (entry.line === line && entry.reactKey === reactKey) return entry;
  // Moved when it is unpacked.
  if (entry.packed) return lazyEntry({ ...fieldsOf(entry), reactKey, line }, UNBUILT);
  if (entry.nested && entry.line !== line) {
    // Markers inside raw HTML blocks: rebuilt, rarely and only for such units.
    const nodes = shiftNodes(entry.nodes, line - entry.nodesLine);
    return lazyEntry({ ...fieldsOf(entry), reactKey, nodes, nodesLine: line, line }, () => toElement(nodes, entry.components));
  }
  return lazyEntry({ ...fieldsOf(entry), reactKey, line }, () => shiftLines(entry.element, line - entry.line));
}

/** The entry's elements for these components, rebuilt when the components changed. */
export function withComponents(entry: Entry, components: Components): Entry {
  if (entry.components === components) return entry;
  if (entry.packed) return lazyEntry({ ...fieldsOf(entry), components }, UNBUILT);
  return lazyEntry({ ...fieldsOf(entry), components }, () => shiftLines(toElement(entry.nodes, components), entry.line - entry.nodesLine));
}
