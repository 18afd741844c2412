// Renders a text through the worker and puts the finished units on the page
// a few at a time, leaving the page alone between commits so that input,
// scrolling and painting go on. A newer text cancels the older render at
// once; a reload that changed little keeps the units it already holds.
import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { Components } from "react-markdown";
import { createRenderChannel } from "./client";
import { makeEntry, moveEntry, type Entry } from "./elements";
import type { Unit } from "./protocol";

/** Time a slice may spend making elements before it commits them. */
const SLICE_MS = 16;
/**
 * What one commit puts on the page at most: a share of what is there
 * already. The engine lays the new units out in the frame after the commit,
 * and every such frame also costs it something for the whole page, so a
 * growing page takes growing commits: few enough that the page's own cost
 * is paid a bounded number of times, small enough that no frame lays out
 * much more than the page's own cost.
 */
const MIN_UNITS_PER_COMMIT = 2;
const COMMIT_SHARE = 1 / 8;
/**
 * After each commit the page is left alone for this many times what the
 * commit and the frame that drew it cost: at least half of the time is the
 * reader's. As the page grows each frame costs the engine more, so the
 * rests grow too and the units waiting meanwhile go in fewer, larger commits.
 */
const REST_FACTOR = 1;
/** A frame is waited for at most this long: a hidden window draws none. */
const FRAME_WAIT_MS = 100;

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

/** Calls `task` once the next frame is drawn (or soon, where none comes). */
function afterFrame(task: () => void): () => void {
  let stop: () => void = () => undefined;
  const fallback = setTimeout(run, FRAME_WAIT_MS);
  const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(() => (stop = nextTask(run))) : null;
  let ran = false;
  function run() {
    if (ran) return;
    ran = true;
    cancel();
    task();
  }
  function cancel() {
    clearTimeout(fallback);
    if (frame !== null) cancelAnimationFrame(frame);
    stop();
  }
  return cancel;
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

  useEffect(() => {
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
    let stopTask: (() => void) | null = null;
    let restUntil = 0;

    // Always a new array: `next` grows in place, and React skips a state it has seen.
    const display = (done: boolean) => {
      if (!revising || done) return [...next];
      const have = new Set(next.map((e) => e.reactKey));
      return [...next, ...before.slice(next.length).filter((e) => !have.has(e.reactKey))];
    };

    const slice = () => {
      stopTask = null;
      const start = performance.now();
      const most = Math.max(MIN_UNITS_PER_COMMIT, Math.ceil(next.length * COMMIT_SHARE));
      for (let made = 0; queue.length && made < most && performance.now() - start < SLICE_MS; made++) {
        const unit = queue.shift()!;
        const n = (occurrences.get(unit.key) ?? 0) + 1;
        occurrences.set(unit.key, n);
        let reactKey = `${unit.key}:${n}`;
        const old = held.get(unit.key);
        if (revising === null) revising = !unit.nodes && before.length > 0;
        // A changed unit takes the place of the one it replaces: React then
        // keeps the page's elements that did not change (a diagram, a
        // picture) instead of building the unit anew.
        const replaced = unit.nodes ? before[next.length] : undefined;
        if (replaced && replaced.key !== unit.key && !used.has(replaced.reactKey)) reactKey = replaced.reactKey;
        while (used.has(reactKey)) reactKey += "+";
        used.add(reactKey);
        next.push(unit.nodes || !old ? makeEntry(unit.key, reactKey, unit.nodes ?? [], unit.line, components.current) : moveEntry(old, reactKey, unit.line));
      }
      const done = finished && queue.length === 0;
      flushSync(() => {
        setError(null);
        setEntries(display(done));
      });
      calls.current.progress?.();
      if (done) {
        calls.current.complete?.();
        return;
      }
      stopTask = afterFrame(() => {
        stopTask = null;
        const now = performance.now();
        restUntil = now + REST_FACTOR * (now - start);
        if (queue.length || finished) wake();
      });
    };
    const wake = () => {
      if (stopTask) return;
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
      cancel();
      stopTask?.();
    };
  }, [channel, source, lineOffset, docDir, wiki, revision]);

  return { entries, error };
}
