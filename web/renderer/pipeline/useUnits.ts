// Renders a text through the worker and puts the finished units on the page
// a few at a time, leaving the page alone between commits so that input,
// scrolling and painting go on. A newer text cancels the older render at
// once; a reload that changed little keeps the units it already holds.
import { useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { Components } from "react-markdown";
import { createRenderChannel } from "./client";
import { makeEntry, makePackedEntry, moveEntry, type Entry } from "./elements";
import type { RenderRequest, Unit } from "./protocol";
import { nextTask } from "../scheduling";

/** Time a slice may spend making elements before it commits them. */
const SLICE_MS = 16;
/**
 * What one commit may cost: how many units fit is learnt from what the
 * commits before cost. The engine works out the new units' styles in the
 * frame after, at about the same cost again; their layout waits until the
 * reader comes near them.
 */
const COMMIT_BUDGET_MS = 25;
/** The first commit, before anything is learnt: the first screen. */
const FIRST_UNITS = 2;
/**
 * After each commit the page is left alone for this share of what it cost,
 * so that drawing, scrolling and input keep their turns while the rest
 * arrives.
 */
const REST_FACTOR = 0.25;

export interface UnitsInput {
  source: string;
  lineOffset: number;
  docDir: string;
  wiki: Record<string, string | null>;
  /** Any change renders again, also the same text (a reload). */
  revision: unknown;
  components: Components;
  /** The units come packed, for a page that shows only those near the view as themselves. */
  packed?: boolean;
}

export interface UnitsCallbacks {
  progress?: () => void;
  complete?: () => void;
  error?: (message: string) => void;
  /** Wiki targets met in the text that were not asked for beforehand. */
  misses?: (targets: string[]) => void;
}

type Channel = ReturnType<typeof createRenderChannel>;

/** What a render reaches of the page: always the latest, as the page renders again meanwhile. */
interface Page {
  commit(entries: Entry[]): void;
  fail(message: string): void;
  components(): Components;
  calls(): UnitsCallbacks;
}

/** One render of one text: its units taken in as they come and committed a slice at a time. */
class UnitRender {
  /**
   * The page's units by worker key, in page order: a key comes more than
   * once where a text repeats itself, and each occurrence takes back its
   * own entry. Given another's, a far unit of a windowed page would stand
   * as that one's text and be given a height anew.
   */
  private readonly held = new Map<string, Entry[]>();
  private readonly queue: Unit[] = [];
  private next: Entry[] = [];
  /** How often each worker key came so far, and the React keys given. */
  private readonly occurrences = new Map<string, number>();
  private readonly used = new Set<string>();
  /**
   * A revision of what is shown (its first unit is held) keeps the old tail
   * in place until the new one is in, so the page never shrinks under the
   * reader; another text replaces the page as it arrives. Null until the
   * first unit says which.
   */
  private revising: boolean | null = null;
  private finished = false;
  // `cancel` may run in the middle of a slice: a commit flushes React's
  // pending effects first, and a report to the caller may commit a new
  // text at once. The slice must then stop where it is; the callbacks it
  // holds already belong to the new render, and a further slice would
  // commit the old text over the new one.
  private cancelled = false;
  private stopTask: (() => void) | null = null;
  private restUntil = 0;
  /**
   * What a unit costs to put on the page, its frame included: learnt from
   * the commits so far, quick to rise and slow to fall, so that a run of
   * heavy units does not overrun the budget twice.
   */
  private unitCost = 0;
  private readonly stopRender: () => void;

  constructor(
    channel: Channel,
    request: RenderRequest,
    /** The units on the page when the render began. */
    private readonly before: Entry[],
    private readonly page: Page,
  ) {
    for (const e of before) {
      const same = this.held.get(e.key);
      if (same) same.push(e);
      else this.held.set(e.key, [e]);
    }
    this.stopRender = channel.render(request, {
      unit: (unit) => {
        this.queue.push(unit);
        this.wake();
      },
      restart: () => {
        this.queue.length = 0;
        this.next = [];
        this.occurrences.clear();
        this.used.clear();
        this.revising = false;
      },
      done: (misses) => {
        this.finished = true;
        if (misses.length) this.page.calls().misses?.(misses);
        this.wake();
      },
      error: (message) => {
        this.stopTask?.();
        this.stopTask = null;
        this.page.fail(message);
      },
    });
  }

  cancel(): void {
    this.cancelled = true;
    this.stopRender();
    this.stopTask?.();
  }

  private get done(): boolean {
    return this.finished && this.queue.length === 0;
  }

  // Always a new array: `next` grows in place, and React skips a state it has seen.
  private display(): Entry[] {
    if (!this.revising || this.done) return [...this.next];
    const have = new Set(this.next.map((e) => e.reactKey));
    return [...this.next, ...this.before.slice(this.next.length).filter((e) => !have.has(e.reactKey))];
  }

  /** The entry for the next unit of the text, at the next place. */
  private entryFor(unit: Unit): Entry {
    const { before, next, used } = this;
    const n = (this.occurrences.get(unit.key) ?? 0) + 1;
    this.occurrences.set(unit.key, n);
    let reactKey = `${unit.key}:${n}`;
    const fresh = unit.nodes ?? unit.packed;
    const same = fresh ? undefined : this.held.get(unit.key);
    const old = same?.[Math.min(n, same.length) - 1];
    // A changed unit takes the place of the one it replaces: React then
    // keeps the page's elements that did not change (a diagram, a picture)
    // instead of building the unit anew. A held unit keeps its own place,
    // also one it took over so: its box, and the height a windowed page
    // measured for it, stay.
    const replaced = fresh ? before[next.length] : undefined;
    if (replaced && replaced.key !== unit.key && !used.has(replaced.reactKey)) reactKey = replaced.reactKey;
    else if (old && !used.has(old.reactKey)) reactKey = old.reactKey;
    while (used.has(reactKey)) reactKey += "+";
    used.add(reactKey);
    const components = this.page.components();
    if (unit.packed) return makePackedEntry(unit.key, reactKey, unit.packed, unit.line, components);
    return unit.nodes || !old ? makeEntry(unit.key, reactKey, unit.nodes ?? [], unit.line, components) : moveEntry(old, reactKey, unit.line);
  }

  private slice = () => {
    this.stopTask = null;
    const start = performance.now();
    const most = this.unitCost ? Math.max(1, Math.floor(COMMIT_BUDGET_MS / this.unitCost)) : FIRST_UNITS;
    let made = 0;
    // Whether the page would show anything new: a revision's held units
    // that stand where they stood show nothing new, so a slice of only
    // those commits nothing (a commit still costs the whole list's turn).
    let changed = this.revising === false;
    while (this.queue.length && made < most && performance.now() - start < SLICE_MS) {
      const unit = this.queue.shift()!;
      if (this.revising === null) {
        this.revising = !unit.nodes && !unit.packed && this.before.length > 0;
        changed ||= !this.revising;
      }
      const entry = this.entryFor(unit);
      // Only what shows something new counts against the commit's budget.
      if (entry !== this.before[this.next.length]) {
        changed = true;
        made++;
      }
      this.next.push(entry);
    }
    const done = this.done;
    if (!changed && !done) {
      if (this.queue.length) this.stopTask = nextTask(this.slice);
      return;
    }
    this.page.commit(this.display());
    if (this.cancelled) return;
    const cost = performance.now() - start;
    const perUnit = cost / Math.max(1, made);
    this.unitCost = perUnit > this.unitCost ? perUnit : (perUnit + this.unitCost) / 2;
    this.page.calls().progress?.();
    if (this.cancelled) return;
    if (done) {
      this.page.calls().complete?.();
      return;
    }
    // The next commit waits in a task of its own, after a rest: the frame
    // that draws this one, input and scrolling come first.
    this.restUntil = performance.now() + REST_FACTOR * cost;
    if (this.queue.length || this.finished) this.wake();
  };

  private wake(): void {
    if (this.stopTask || this.cancelled) return;
    const wait = this.restUntil - performance.now();
    if (wait <= 0) {
      this.stopTask = nextTask(this.slice);
      return;
    }
    const timer = setTimeout(this.slice, wait);
    this.stopTask = () => clearTimeout(timer);
  }
}

export function useUnits(input: UnitsInput, callbacks: UnitsCallbacks): { entries: Entry[]; error: string | null } {
  const [channel] = useState(createRenderChannel);
  const [entries, setEntries] = useState<Entry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef<Entry[]>([]);
  shown.current = entries;
  const calls = useRef(callbacks);
  calls.current = callbacks;
  const components = useRef(input.components);
  components.current = input.components;
  const { source, lineOffset, docDir, wiki, revision, packed = false } = input;

  // Asked for before the frame that shows the new text's first state, not
  // after it: on a long page that frame alone can cost tens of milliseconds.
  useLayoutEffect(() => {
    const before = shown.current;
    const render = new UnitRender(channel, { source, lineOffset, docDir, wiki, held: before.map((e) => e.key), packed }, before, {
      commit: (next) =>
        flushSync(() => {
          setError(null);
          setEntries(next);
        }),
      fail: (message) => {
        setError(message);
        calls.current.error?.(message);
      },
      components: () => components.current,
      calls: () => calls.current,
    });
    return () => render.cancel();
  }, [channel, source, lineOffset, docDir, wiki, revision, packed]);

  return { entries, error };
}
