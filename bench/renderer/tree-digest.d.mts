/** The tree as text, for comparing renders: adjacent texts joined, positions left out, line markers as text. */
export function treeDigest(nodes: unknown[]): string;
