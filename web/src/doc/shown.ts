// What the reading pane shows of its document, for what renders the whole
// document apart from the pane (an export of a huge document, whose far
// parts the pane holds as their text alone): the file's whole text as the
// pane read it, and the render context.
import type { ReaderContextValue } from "../../renderer";

export interface ShownDocument {
  doc: string;
  text: string;
  context: ReaderContextValue;
}

const shown = new WeakMap<object, ShownDocument>();

/** Set by the document area for its controller; null once it shows no markdown. */
export function setShown(view: object, document: ShownDocument | null): void {
  if (document) shown.set(view, document);
  else shown.delete(view);
}

export function shownDocument(view: object): ShownDocument | null {
  return shown.get(view) ?? null;
}
