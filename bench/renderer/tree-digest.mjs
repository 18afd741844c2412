// A rendered tree as text for comparing two renders of one document: what
// the page shows, without what differs only in how a step writes it down
// (adjacent texts the page joins, positions, line markers as numbers or
// as the text raw HTML's step writes).
function joinTexts(nodes) {
  const out = [];
  for (const n of nodes) {
    const last = out[out.length - 1];
    if (n.type === "text" && last?.type === "text") out[out.length - 1] = { type: "text", value: last.value + n.value };
    else out.push(n.children ? { ...n, children: joinTexts(n.children) } : n);
  }
  return out;
}

export function treeDigest(nodes) {
  return JSON.stringify(joinTexts(nodes), (k, v) => (k === "position" ? undefined : k === "dataSourceLine" ? String(v) : v));
}
