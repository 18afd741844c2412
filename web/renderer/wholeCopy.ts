// Ctrl+A then Ctrl+C on a windowed page: far units hold only their headings
// on the page, so the engine's own copy would leave out their text. A copy
// of a selection that reaches from the first unit to the last is written
// here instead: the units on the page as the engine gives their text and
// markup, far units from the text kept beside the page, block by block.
import { farTextOf } from "./standIn";
import { BLOCK_END, CODE_START, PIECE_END } from "./standInText";

const escapeHtml = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/** A far unit's blocks: each its text nodes' text, and whether it is code. */
function blocksOf(text: string): Array<{ text: string; code: boolean }> {
  return text
    .split(BLOCK_END)
    .slice(0, -1)
    .map((b) => ({ text: b.replace(CODE_START, "").split(PIECE_END).join(""), code: b.startsWith(CODE_START) }))
    .filter((b) => b.text !== "");
}

/** The unit box's text and markup for a copy of the whole page. */
function unitCopy(unit: Element): { text: string; html: string } {
  const far = unit.firstElementChild ? farTextOf(unit.firstElementChild) : undefined;
  if (far === undefined) {
    const own = (unit as HTMLElement).innerText;
    return { text: (typeof own === "string" ? own : (unit.textContent ?? "")).trim(), html: unit.innerHTML };
  }
  const blocks = blocksOf(far);
  return {
    text: blocks.map((b) => b.text.trim()).join("\n\n"),
    html: blocks.map((b) => (b.code ? `<pre><code>${escapeHtml(b.text)}</code></pre>` : `<p>${escapeHtml(b.text)}</p>`)).join("\n"),
  };
}

/** The whole column's text and markup, unit by unit. */
export function wholeCopyOf(column: Element): { text: string; html: string } {
  const parts = [...column.children].map(unitCopy);
  return { text: parts.map((p) => p.text).filter(Boolean).join("\n\n"), html: parts.map((p) => p.html).join("\n") };
}

/** Writes the copy of a selection of the whole windowed `column`; leaves any other copy to the engine. */
export function copyWhole(column: Element, e: ClipboardEvent): void {
  const selection = column.ownerDocument.getSelection();
  const first = column.firstElementChild;
  const last = column.lastElementChild;
  if (!selection || selection.isCollapsed || selection.rangeCount !== 1 || !first || !last || !e.clipboardData) return;
  const range = selection.getRangeAt(0);
  if (!range.intersectsNode(first) || !range.intersectsNode(last)) return;
  const { text, html } = wholeCopyOf(column);
  e.clipboardData.setData("text/plain", text);
  e.clipboardData.setData("text/html", html);
  e.preventDefault();
}
