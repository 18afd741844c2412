// Renders a text through the worker and puts the finished units on the page
// a few at a time, leaving the page alone between commits so that input,
// scrolling and painting go on. A newer text cancels the older render at
// once; a reload that changed little keeps the units it already holds.
import { useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { Components } from "react-markdown";
import { createRenderChannel } from "./client";
import { makeEntry, moveEntry, type Entry } from "./elements";
import type { Unit } from "./protocol";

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
}

export interface UnitsCallbacks {
  progress?: () => void;
  complete?: () => void;
  error?: (message: string) => void;
  /** Wiki targets met in the text that were not asked for beforehand. */
  misses?: (targets: string[]) => void;
}

function nextTask(task: () => void): () => void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => task();
  channel.port2.postMessage(null);
  return () => {
    channel.port1.onmessage = null;
  };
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
  const { source, lineOffset, docDir, wiki, revision } = input;

  // Asked for before the frame that shows the new text's first state, not
  // after it: on a long page that frame alone can cost tens of milliseconds.
  useLayoutEffect(() => {
    const before = shown.current;
    const held = new Map(before.map((e) => [e.key, e]));
    const queue: Unit[] = [];
    let next: Entry[] = [];
    const occurrences = new Map<string, number>();
    const used = new Set<string>();
    // A revision of what is shown (its first unit is held) keeps the old
    // tail in place until the new one is in, so the page never shrinks
    // under the reader; another text replaces the page as it arrives.
    let revising: boolean | null = null;
    let finished = false;
    // The cleanup below may run in the middle of a slice: a commit flushes
    // React's pending effects first, and a report to the caller may commit
    // a new text at once. The slice must then stop where it is; the
    // callbacks it holds already belong to the new render, and a further
    // slice would commit the old text over the new one.
    let cancelled = false;
    let stopTask: (() => void) | null = null;
    let restUntil = 0;
    // What a unit costs to put on the page, its frame included: learnt
    // from the commits so far, quick to rise and slow to fall, so that a
    // run of heavy units does not overrun the budget twice.
    let unitCost = 0;

    // Always a new array: `next` grows in place, and React skips a state it has seen.
    const display = (done: boolean) => {
      if (!revising || done) return [...next];
      const have = new Set(next.map((e) => e.reactKey));
      return [...next, ...before.slice(next.length).filter((e) => !have.has(e.reactKey))];
    };

    const slice = () => {
      stopTask = null;
      const start = performance.now();
      const most = unitCost ? Math.max(1, Math.floor(COMMIT_BUDGET_MS / unitCost)) : FIRST_UNITS;
      let made = 0;
      // Whether the page would show anything new: a revision's held units
      // that stand where they stood show nothing new, so a slice of only
      // those commits nothing (a commit still costs the whole list's turn).
      let changed = revising === false;
      while (queue.length && made < most && performance.now() - start < SLICE_MS) {
        const unit = queue.shift()!;
        const n = (occurrences.get(unit.key) ?? 0) + 1;
        occurrences.set(unit.key, n);
        let reactKey = `${unit.key}:${n}`;
        const old = held.get(unit.key);
        if (revising === null) {
          revising = !unit.nodes && before.length > 0;
          changed ||= !revising;
        }
        // A changed unit takes the place of the one it replaces: React then
        // keeps the page's elements that did not change (a diagram, a
        // picture) instead of building the unit anew.
        const replaced = unit.nodes ? before[next.length] : undefined;
        if (replaced && replaced.key !== unit.key && !used.has(replaced.reactKey)) reactKey = replaced.reactKey;
        while (used.has(reactKey)) reactKey += "+";
        used.add(reactKey);
        const entry = unit.nodes || !old ? makeEntry(unit.key, reactKey, unit.nodes ?? [], unit.line, components.current) : moveEntry(old, reactKey, unit.line);
        // Only what shows something new counts against the commit's budget.
        if (entry !== before[next.length]) {
          changed = true;
          made++;
        }
        next.push(entry);
      }
      const done = finished && queue.length === 0;
      if (!changed && !done) {
        if (queue.length) stopTask = nextTask(slice);
        return;
      }
      flushSync(() => {
        setError(null);
        setEntries(display(done));
      });
      if (cancelled) return;
      const cost = performance.now() - start;
      const perUnit = cost / Math.max(1, made);
      unitCost = perUnit > unitCost ? perUnit : (perUnit + unitCost) / 2;
      calls.current.progress?.();
      if (cancelled) return;
      if (done) {
        calls.current.complete?.();
        return;
      }
      // The next commit waits in a task of its own, after a rest: the frame
      // that draws this one, input and scrolling come first.
      restUntil = performance.now() + REST_FACTOR * cost;
      if (queue.length || finished) wake();
    };
    const wake = () => {
      if (stopTask || cancelled) return;
      const wait = restUntil - performance.now();
      if (wait <= 0) {
        stopTask = nextTask(slice);
        return;
      }
      const timer = setTimeout(slice, wait);
      stopTask = () => clearTimeout(timer);
    };

    const cancel = channel.render(
      { source, lineOffset, docDir, wiki, held: [...held.keys()] },
      {
        unit(unit) {
          queue.push(unit);
          wake();
        },
        restart() {
          queue.length = 0;
          next = [];
          occurrences.clear();
          used.clear();
          revising = false;
        },
        done(misses) {
          finished = true;
          if (misses.length) calls.current.misses?.(misses);
          wake();
        },
        error(message) {
          stopTask?.();
          stopTask = null;
          setError(message);
          calls.current.error?.(message);
        },
      },
    );
    return () => {
      cancelled = true;
      cancel();
      stopTask?.();
    };
  }, [channel, source, lineOffset, docDir, wiki, revision]);

  return { entries, error };
}
