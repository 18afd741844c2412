// Parsing is most of what a render costs, and each piece parses on its own:
// helper workers parse the pieces of a long text ahead of the render, which
// takes their trees in order and does the rest (footnote numbers,
// definitions, sanitising, maths) as before. The render parses a piece
// itself when no helper has started on it, so it never waits on a helper
// that is slow, still loading or gone.
import type { RootContent as MdContent } from "mdast";
import type { PieceJob } from "./parsePiece";
import type { FromParser, ToParser } from "./protocol";

/** What the render gets for a piece: its tree, "pending" while a helper is on it, null to parse it itself. */
export type AheadAnswer = MdContent[] | "pending" | null;

export interface ParseAhead {
  take(index: number): AheadAnswer;
}

/** Pieces a helper holds at once: one it parses, one waiting, so that it never idles between them. */
const IN_FLIGHT = 2;
/**
 * How far past the render's place pieces are parsed: helpers faster than
 * the render would otherwise leave the trees of the whole text waiting in
 * memory.
 */
const AHEAD = 48;

interface Helper {
  worker: Worker;
  ready: boolean;
  /** Pieces sent and not yet answered, as batch and index. */
  held: Array<{ batch: Batch; index: number }>;
}

export class Batch implements ParseAhead {
  /** Pieces no helper has started on, in document order. */
  readonly unsent: Array<{ index: number; job: PieceJob }>;
  readonly pending = new Set<number>();
  readonly trees = new Map<number, MdContent[] | null>();
  /** The last piece the render asked for. */
  reached = 0;
  stopped = false;

  constructor(
    readonly id: number,
    jobs: Array<{ index: number; job: PieceJob }>,
    private readonly pool: ParsePool,
    /** A piece's answer is in (a tree, or word that the render must parse it). */
    readonly arrived: (index: number) => void,
  ) {
    this.unsent = jobs;
  }

  take(index: number): AheadAnswer {
    if (index > this.reached) {
      this.reached = index;
      this.pool.feed();
    }
    if (this.trees.has(index)) {
      const tree = this.trees.get(index)!;
      this.trees.delete(index);
      return tree;
    }
    if (this.pending.has(index)) return "pending";
    const at = this.unsent.findIndex((u) => u.index === index);
    if (at >= 0) this.unsent.splice(at, 1);
    return null;
  }

  /** Sends nothing more; answers still on the way are dropped. */
  stop(): void {
    this.stopped = true;
    this.unsent.length = 0;
    this.pending.clear();
    this.trees.clear();
    this.pool.forget(this);
  }
}

export class ParsePool {
  private readonly helpers: Helper[] = [];
  private batches: Batch[] = [];
  private nextBatch = 1;

  /** Starts `count` helpers; one that cannot start is left out. */
  constructor(count: number, start: () => Worker) {
    for (let k = 0; k < count; k++) {
      let worker: Worker;
      try {
        worker = start();
      } catch {
        break;
      }
      const helper: Helper = { worker, ready: false, held: [] };
      worker.onmessage = (e: MessageEvent<FromParser>) => this.answered(helper, e.data);
      worker.onerror = (e) => {
        e.preventDefault();
        this.lost(helper);
      };
      this.helpers.push(helper);
    }
  }

  get size(): number {
    return this.helpers.length;
  }

  /** Parses `jobs` ahead for one render; `arrived` is told of each piece's answer. */
  begin(jobs: Array<{ index: number; job: PieceJob }>, arrived: (index: number) => void): Batch {
    const batch = new Batch(this.nextBatch++, jobs, this, arrived);
    this.batches.push(batch);
    this.feed();
    return batch;
  }

  forget(batch: Batch): void {
    this.batches = this.batches.filter((b) => b !== batch);
  }

  /** Gives idle helpers the next pieces of the oldest render that has any within reach. */
  feed(): void {
    for (const helper of this.helpers) {
      while (helper.ready && helper.held.length < IN_FLIGHT) {
        const batch = this.batches.find((b) => b.unsent.length > 0 && b.unsent[0].index <= b.reached + AHEAD);
        if (!batch) return;
        const { index, job } = batch.unsent.shift()!;
        batch.pending.add(index);
        helper.held.push({ batch, index });
        helper.worker.postMessage({ batch: batch.id, index, job } satisfies ToParser);
      }
    }
  }

  private answered(helper: Helper, { batch: id, index, children }: FromParser): void {
    if (index < 0) {
      helper.ready = true;
    } else {
      const at = helper.held.findIndex((h) => h.index === index && h.batch.id === id);
      if (at < 0) return;
      const [{ batch }] = helper.held.splice(at, 1);
      if (!batch.stopped && batch.pending.delete(index)) {
        batch.trees.set(index, children);
        batch.arrived(index);
      }
    }
    this.feed();
  }

  /** A helper that failed: what it held is the render's to parse. */
  private lost(helper: Helper): void {
    helper.worker.terminate();
    this.helpers.splice(this.helpers.indexOf(helper), 1);
    for (const { batch, index } of helper.held) {
      if (batch.stopped || !batch.pending.delete(index)) continue;
      batch.trees.set(index, null);
      batch.arrived(index);
    }
    helper.held = [];
    this.feed();
  }
}
