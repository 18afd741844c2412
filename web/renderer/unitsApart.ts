// A document's units rendered by the worker for a caller apart from any
// page (an export of a huge document): handed over a few at a time, heading
// ids given, as one whole page would show them, and let go by the caller.
import type { ReaderContextValue } from "./context";
import { headingIdsInTurn } from "./headingIds";
import { makeComponents } from "./MarkdownView";
import { createRenderChannel } from "./pipeline/client";
import { makeEntry, type Entry } from "./pipeline/elements";
import type { Unit } from "./pipeline/protocol";
import { wikiTargets } from "./plugins/remark-wiki-links";

export interface UnitsTurn {
  entries: Entry[];
  /** The units before were void (the worker began again): what was made of them goes too. */
  afresh: boolean;
  /** The share of the text behind this turn's last unit, 0 to 1. */
  done: number;
}

/** The lines of `text` as source lines number them: one more than its line breaks. */
export function sourceLineCount(text: string): number {
  let n = 1;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) n++;
  return n;
}

/** Turns of at most `most` units each, until the whole text is through; stops when the caller does. */
export async function* unitsApart(source: string, lineOffset: number, context: ReaderContextValue, most: number): AsyncGenerator<UnitsTurn> {
  const components = makeComponents(context.openExternal, context.onLink);
  const wiki: Record<string, string | null> = {};
  for (const target of wikiTargets(source)) wiki[target] = context.resolveWiki(target, context.docDir);
  const lines = sourceLineCount(source) + lineOffset;
  const queue: Unit[] = [];
  let finished = false;
  let failure: string | null = null;
  let afresh = false;
  let wake: (() => void) | null = null;
  const stir = () => {
    wake?.();
    wake = null;
  };
  const channel = createRenderChannel();
  const cancel = channel.render(
    // A few turns ahead at most: the export draws slower than the worker
    // renders, and units waiting on the page would hold the whole
    // document's trees there (and flood the page's thread with them).
    { source, lineOffset, docDir: context.docDir, wiki, held: [], credit: 3 * most },
    {
      unit: (unit) => {
        queue.push(unit);
        stir();
      },
      restart: () => {
        // Units dropped unseen are taken all the same.
        if (queue.length) channel.more(queue.length);
        queue.length = 0;
        afresh = true;
        stir();
      },
      done: () => {
        finished = true;
        stir();
      },
      error: (message) => {
        failure = message;
        stir();
      },
    },
  );
  let ids = headingIdsInTurn(components);
  let made = 0;
  try {
    for (;;) {
      if (failure !== null) throw new Error(failure);
      if (queue.length === 0) {
        if (finished) return;
        await new Promise<void>((resolve) => (wake = resolve));
        continue;
      }
      const turn = afresh;
      if (afresh) ids = headingIdsInTurn(components);
      afresh = false;
      const units = queue.splice(0, most);
      const entries = ids(units.map((u) => makeEntry(u.key, `apart-${made++}`, u.nodes ?? [], u.line, components)));
      yield { entries, afresh: turn, done: Math.min(1, units[units.length - 1].line / lines) };
      channel.more(units.length);
    }
  } finally {
    cancel();
    // The worker keeps what it learnt of a view's last text for its next
    // render: an empty one leaves it nothing of this text to hold.
    channel.render({ source: "", lineOffset: 0, docDir: "", wiki: {}, held: [] }, { unit: () => {}, restart: () => {}, done: () => {}, error: () => {} });
  }
}
