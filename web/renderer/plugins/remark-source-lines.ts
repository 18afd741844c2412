import type { Root } from "mdast";

/** The attribute that carries a block's line on the page. */
export const SOURCE_LINE_ATTR = "data-source-line";

export interface SourceLineOptions {
  offset?: number;
}

/**
 * Marks each top-level block with its line in the file, so the source split
 * can line the rendered view up with the text. Nested blocks are left bare:
 * the top level is enough to interpolate, and it keeps the markup light.
 */
export function remarkSourceLines(options: SourceLineOptions = {}) {
  const offset = options.offset ?? 0;
  return (tree: Root) => {
    for (const node of tree.children) {
      const line = node.position?.start.line;
      if (line === undefined) continue;
      const data = (node.data ??= {}) as { hProperties?: Record<string, unknown> };
      data.hProperties = { ...data.hProperties, dataSourceLine: line + offset };
    }
  };
}
