import { useState } from "react";
import type { TreeNode } from "../host/protocol";
import type { NavSort } from "../prefs/prefs";
import { formatRowDate } from "../format/figures";
import { treeLevel } from "./order";

export const indent = (depth: number) => 8 + 14 * depth;

interface RowProps {
  node: TreeNode;
  depth: number;
  sort: NavSort;
  doc: string | null;
  onOpen: (rel: string) => void;
}

export function FileRow({ node, depth, sort, doc, onOpen }: RowProps) {
  const active = node.rel === doc;
  const dated = sort === "modified" && node.modifiedMs != null;
  return (
    <li role="treeitem" aria-selected={active}>
      <button
        type="button"
        className={`pm-tree__file${active ? " is-active" : ""}`}
        style={{ paddingLeft: indent(depth) }}
        title={node.rel}
        onClick={() => onOpen(node.rel)}
      >
        <span className="pm-tree__name">{node.name}</span>
        {dated && (
          <span className="pm-tree__date" title="Last modified">
            {formatRowDate(node.modifiedMs!)}
          </span>
        )}
      </button>
    </li>
  );
}

interface LevelProps extends Omit<RowProps, "node"> {
  nodes: readonly TreeNode[];
  expanded: ReadonlySet<string>;
  onToggle: (rel: string) => void;
}

function Level({ nodes, depth, sort, doc, onOpen, expanded, onToggle }: LevelProps) {
  return (
    <>
      {treeLevel(nodes, sort).map((node) => {
        if (!node.isDir) return <FileRow key={node.rel} node={node} depth={depth} sort={sort} doc={doc} onOpen={onOpen} />;
        const open = expanded.has(node.rel);
        return (
          <li key={node.rel} role="treeitem" aria-expanded={open}>
            <button
              type="button"
              className="pm-tree__dir"
              style={{ paddingLeft: indent(depth) }}
              title={node.rel}
              onClick={() => onToggle(node.rel)}
            >
              <span className="pm-tree__twisty" aria-hidden="true">
                {open ? "▾" : "▸"}
              </span>
              <span className="pm-tree__name">{node.name}</span>
            </button>
            {open && (
              <ul className="pm-tree" role="group">
                <Level
                  nodes={node.children ?? []}
                  depth={depth + 1}
                  sort={sort}
                  doc={doc}
                  onOpen={onOpen}
                  expanded={expanded}
                  onToggle={onToggle}
                />
              </ul>
            )}
          </li>
        );
      })}
    </>
  );
}

// Expansion lives here, keyed by rel: it outlasts new listings and sort
// changes, and goes when this view is unmounted.
export function TreeView({ root, sort, doc, onOpen }: { root: TreeNode; sort: NavSort; doc: string | null; onOpen: (rel: string) => void }) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const onToggle = (rel: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (!next.delete(rel)) next.add(rel);
      return next;
    });
  return (
    <ul className="pm-tree" role="tree" aria-label="Markdown files">
      <Level nodes={root.children ?? []} depth={0} sort={sort} doc={doc} onOpen={onOpen} expanded={expanded} onToggle={onToggle} />
    </ul>
  );
}
