// Parsing is most of what a render costs, and each piece parses on its own:
// helper workers parse the pieces of a long text ahead of the render, which
// takes their trees in order and does the rest (footnote numbers,
// definitions, sanitising, maths) as before. The render parses a piece
// itself when no helper has started on it, so it never waits on a helper
// that is slow, still loading or gone.
import type { RootContent as MdContent } from "mdast";
import type { PieceJob } from "./parsePiece";
import type { FromParser, ToParser } from "./protocol";

/**
 * What the render gets for a piece: its tree, "pending" while a helper is
 * on it, null to parse it itself, or word that its parse ran past its
 * budget (TOO_LONG) or failed (FAILED): the piece is then shown as text.
 */
export type AheadAnswer = MdContent[] | "pending" | null | typeof TOO_LONG | typeof FAILED;

export const TOO_LONG = "too-long";
export const FAILED = "failed";

export interface ParseAhead {
  /**
   * `outOfTurn`: the render reads a piece far past its place (a definition
   * far below), which leaves the place where it is: otherwise every piece up
   * to there would be parsed ahead and held.
   */
  take(index: number, outOfTurn?: boolean): AheadAnswer;
  /** Has a helper parse the piece now, within a budget, instead of the render itself; null when no helper can. */
  guard?(index: number, job: PieceJob, outOfTurn?: boolean): AheadAnswer;
}

/**
 * The most a piece's parse may take: a second and a half, and more for a
 * long piece, many times what a plain text of its size costs, up to eight
 * seconds. Hostile text (thousands of unclosed brackets, deep nesting)
 * makes the parser's cost grow with the square of the length or worse;
 * such a piece is shown as text instead, and its helper started afresh.
 */
export function parseBudget(job: PieceJob): number {
  return Math.min(8000, 1500 + ((job.preamble.length + job.text.length) * 8) / 1024);
}

/**
 * How long a helper may go on with a piece of a render that stopped: a
 * normal piece is done by then; a helper still busy is in a long parse, and
 * is replaced so that the next render does not wait for it.
 */
const STOPPED_GRACE_MS = 150;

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
  /** Pieces sent and not yet answered, as batch and index; the first is being parsed. */
  held: Array<{ batch: Batch; index: number; job: PieceJob; now?: boolean }>;
  /** Ends the first piece's parse should it run past its budget. */
  timer: ReturnType<typeof setTimeout> | null;
}

export class Batch implements ParseAhead {
  /** Pieces no helper has started on, in document order, but for those the render waits for (`now`), first. */
  readonly unsent: Array<{ index: number; job: PieceJob; now?: boolean }>;
  readonly pending = new Set<number>();
  readonly trees = new Map<number, Exclude<AheadAnswer, "pending">>();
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

  take(index: number, outOfTurn = false): AheadAnswer {
    if (index > this.reached && !outOfTurn) {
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

  guard(index: number, job: PieceJob, outOfTurn = false): AheadAnswer {
    const given = this.take(index, outOfTurn);
    if (given !== null) return given;
    if (this.pool.size === 0) return null;
    // First in line, however far past the render's place: the render waits for it.
    this.unsent.unshift({ index, job, now: true });
    this.pool.feed();
    return "pending";
  }

  /** Adds pieces to parse ahead, in document order after those already given. */
  add(jobs: Array<{ index: number; job: PieceJob }>): void {
    const known = new Set([...this.unsent.map((u) => u.index), ...this.pending, ...this.trees.keys()]);
    this.unsent.push(...jobs.filter((j) => !known.has(j.index)));
    this.pool.feed();
  }

  /** Sends nothing more; answers still on the way are dropped. */
  stop(): void {
    this.stopped = true;
    this.unsent.length = 0;
    this.pending.clear();
    this.trees.clear();
    this.pool.forget(this);
    this.pool.batchStopped(this);
  }
}

export class ParsePool {
  private readonly helpers: Helper[] = [];
  private batches: Batch[] = [];
  private nextBatch = 1;

  /** Starts `count` helpers; one that cannot start is left out. */
  constructor(
    count: number,
    private readonly start: () => Worker,
  ) {
    for (let k = 0; k < count; k++) if (!this.startHelper()) break;
  }

  private startHelper(): boolean {
    let worker: Worker;
    try {
      worker = this.start();
    } catch {
      return false;
    }
    const helper: Helper = { worker, ready: false, held: [], timer: null };
    worker.onmessage = (e: MessageEvent<FromParser>) => this.answered(helper, e.data);
    worker.onerror = (e) => {
      e.preventDefault();
      this.lost(helper);
    };
    this.helpers.push(helper);
    return true;
  }

  /** Times the piece a helper now parses: the first it holds. */
  private clock(helper: Helper, budget?: number): void {
    if (helper.timer !== null) clearTimeout(helper.timer);
    helper.timer = null;
    const first = helper.held[0];
    if (!first) return;
    const ms = budget ?? (first.batch.stopped ? STOPPED_GRACE_MS : parseBudget(first.job));
    helper.timer = setTimeout(() => this.overrun(helper), ms);
  }

  /** A render stopped: helpers busy with its pieces get a short time to finish. */
  batchStopped(batch: Batch): void {
    for (const helper of this.helpers) if (helper.held[0]?.batch === batch) this.clock(helper, STOPPED_GRACE_MS);
  }

  /** A helper whose piece ran past its budget: the piece is shown as text and the helper replaced. */
  private overrun(helper: Helper): void {
    helper.timer = null;
    const [first, ...rest] = helper.held;
    helper.held = [];
    this.remove(helper);
    if (first && !first.batch.stopped && first.batch.pending.delete(first.index)) {
      first.batch.trees.set(first.index, TOO_LONG);
      first.batch.arrived(first.index);
    }
    // What it held besides goes to the next helper, first in line.
    for (const { batch, index, job, now } of rest.reverse()) {
      if (batch.stopped || !batch.pending.delete(index)) continue;
      batch.unsent.unshift({ index, job, now });
    }
    this.startHelper();
    this.feed();
  }

  private remove(helper: Helper): void {
    if (helper.timer !== null) clearTimeout(helper.timer);
    helper.timer = null;
    helper.worker.terminate();
    const at = this.helpers.indexOf(helper);
    if (at >= 0) this.helpers.splice(at, 1);
  }

  get size(): number {
    return this.helpers.length;
  }

  /** Ends every helper; the pool takes no more pieces. */
  close(): void {
    for (const helper of [...this.helpers]) this.remove(helper);
    this.batches = [];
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
        const batch = this.batches.find((b) => b.unsent.length > 0 && (b.unsent[0].now || b.unsent[0].index <= b.reached + AHEAD));
        if (!batch) return;
        const { index, job, now } = batch.unsent.shift()!;
        batch.pending.add(index);
        helper.held.push({ batch, index, job, now });
        helper.worker.postMessage({ batch: batch.id, index, job } satisfies ToParser);
        if (helper.held.length === 1) this.clock(helper);
      }
    }
  }

  private answered(helper: Helper, { batch: id, index, children, failed }: FromParser): void {
    if (index < 0) {
      helper.ready = true;
    } else {
      const at = helper.held.findIndex((h) => h.index === index && h.batch.id === id);
      if (at < 0) return;
      const [{ batch }] = helper.held.splice(at, 1);
      this.clock(helper);
      if (!batch.stopped && batch.pending.delete(index)) {
        batch.trees.set(index, failed ? FAILED : children);
        batch.arrived(index);
      }
    }
    this.feed();
  }

  /** A helper that failed: what it held is the render's to parse. */
  private lost(helper: Helper): void {
    this.remove(helper);
    for (const { batch, index } of helper.held) {
      if (batch.stopped || !batch.pending.delete(index)) continue;
      batch.trees.set(index, null);
      batch.arrived(index);
    }
    helper.held = [];
    this.feed();
  }
}
