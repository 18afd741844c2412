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

/** A controller's shown document now, and a promise of its next change. */
export interface ShownSource {
  current(): ShownDocument | null;
  changed(): Promise<void>;
}

const shown = new WeakMap<object, ShownDocument>();
const waiting = new WeakMap<object, Array<() => void>>();

/** Set by the document area for its controller; null once it shows no markdown. */
export function setShown(view: object, document: ShownDocument | null): void {
  if (document) shown.set(view, document);
  else shown.delete(view);
  const waiters = waiting.get(view) ?? [];
  waiting.delete(view);
  for (const w of waiters) w();
}

export function shownSource(view: object): ShownSource {
  return {
    current: () => shown.get(view) ?? null,
    changed: () => new Promise((resolve) => waiting.set(view, [...(waiting.get(view) ?? []), resolve])),
  };
}
