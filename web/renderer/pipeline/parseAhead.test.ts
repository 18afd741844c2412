import { describe, expect, it } from "vitest";
import { makeDoc } from "../../../bench/renderer/make-doc.mjs";
import { renderAll } from "./renderAll";
import { PieceRenderer, WAITING, splitPieces } from "./pieces";
import { parsePiece, type PieceJob } from "./parsePiece";
import { ParsePool, type AheadAnswer } from "./parseAhead";
import type { FromParser, RenderRequest, ToParser, Unit } from "./protocol";

const request = (source: string): RenderRequest => ({ source, lineOffset: 0, docDir: "", wiki: {}, held: [] });

// Footnotes numbered across pieces, references defined at the end, raw HTML
// and maths: everything a piece's tree is later read for.
const inside = Array.from({ length: 120 }, (_, i) => `Paragraph ${i} inside a raw block, long enough to be cut.`).join("\n\n");
const doc = `${makeDoc(31, 60 * 1024)}
A [late link][far] and <b>bold</b> and $$x^2$$.

<div class="wrap">

${inside}

</div>

[far]: https://example.org "Far"
`;

/**
 * Renders with trees "parsed elsewhere": each piece asked for is on the way
 * the first time, and given when the render waits for it; `answer` decides
 * what is given (the tree, or null to parse it itself).
 */
function renderAhead(source: string, answer: (job: PieceJob) => AheadAnswer = parsePiece) {
  const renderer = new PieceRenderer(request(source));
  let jobs = new Map<number, PieceJob>();
  const asked = new Set<number>();
  const given = new Map<number, AheadAnswer>();
  renderer.parseAheadWith(1, (list) => {
    jobs = new Map(list.map(({ index, job }) => [index, job]));
    return {
      take(index) {
        if (given.has(index)) return given.get(index)!;
        if (!jobs.has(index)) return null;
        asked.add(index);
        return "pending";
      },
    };
  });
  const units: Unit[] = [];
  let waits = 0;
  for (let u = renderer.step(); u; u = renderer.step()) {
    if (u !== WAITING) {
      units.push(u);
      continue;
    }
    waits++;
    expect(asked.has(renderer.waitingFor)).toBe(true);
    given.set(renderer.waitingFor, answer(jobs.get(renderer.waitingFor)!));
  }
  return { units, waits, jobs: jobs.size };
}

describe("pieces parsed ahead", () => {
  it("gives the same units as parsing in order, however late each tree comes", () => {
    // The raw block runs across cuts: one unit of several pieces, whose
    // step waits in the middle of gathering them.
    const pieces = splitPieces(doc);
    const open = doc.indexOf('<div class="wrap">');
    expect(pieces.filter((p) => p.offset > open && p.offset < doc.indexOf("</div>")).length).toBeGreaterThan(0);
    const plain = renderAll(request(doc)).units;
    const ahead = renderAhead(doc);
    expect(ahead.jobs).toBeGreaterThan(5);
    expect(ahead.waits).toBe(ahead.jobs);
    expect(ahead.units).toEqual(plain);
  });

  it("parses a piece itself when the helper could not", () => {
    expect(renderAhead(doc, () => null).units).toEqual(renderAll(request(doc)).units);
  });
});

/** A helper as the pool sees one: what it was sent, and a way to answer. */
class FakeHelper {
  sent: ToParser[] = [];
  terminated = false;
  onmessage: ((e: MessageEvent<FromParser>) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  postMessage(m: ToParser) {
    this.sent.push(m);
  }
  terminate() {
    this.terminated = true;
  }
  say(m: FromParser) {
    this.onmessage?.({ data: m } as MessageEvent<FromParser>);
  }
  ready() {
    this.say({ batch: 0, index: -1, children: null });
  }
  answer(k: number) {
    const { batch, index, job } = this.sent[k];
    this.say({ batch, index, children: parsePiece(job) });
  }
  fail() {
    this.onerror?.({ preventDefault() {} } as ErrorEvent);
  }
}

const jobsOf = (...indexes: number[]) => indexes.map((index) => ({ index, job: { text: `Piece ${index}.\n`, preamble: "", line: index, offset: 0 } }));

describe("parse pool", () => {
  const poolOf = (n: number) => {
    const helpers: FakeHelper[] = [];
    const pool = new ParsePool(n, () => {
      const h = new FakeHelper();
      helpers.push(h);
      return h as unknown as Worker;
    });
    return { pool, helpers };
  };

  it("sends nothing to a helper that is not ready; the render parses what no helper took", () => {
    const { pool, helpers } = poolOf(1);
    const batch = pool.begin(jobsOf(1, 2, 3), () => undefined);
    expect(helpers[0].sent).toEqual([]);
    expect(batch.take(1)).toBeNull();
    helpers[0].ready();
    // Two at a time, in order, the one the render took left out.
    expect(helpers[0].sent.map((m) => m.index)).toEqual([2, 3]);
    expect(batch.take(2)).toBe("pending");
  });

  it("hands each answer to its render and keeps the helper busy", () => {
    const { pool, helpers } = poolOf(2);
    const arrived: number[] = [];
    const batch = pool.begin(jobsOf(1, 2, 3, 4, 5), (i) => arrived.push(i));
    helpers.forEach((h) => h.ready());
    expect(helpers.map((h) => h.sent.map((m) => m.index))).toEqual([
      [1, 2],
      [3, 4],
    ]);
    helpers[1].answer(0);
    expect(arrived).toEqual([3]);
    expect(helpers[1].sent.map((m) => m.index)).toEqual([3, 4, 5]);
    const tree = batch.take(3);
    expect(Array.isArray(tree) && tree[0].type).toBe("paragraph");
  });

  it("drops what comes for a stopped render, and goes on with the next", () => {
    const { pool, helpers } = poolOf(1);
    const arrived: number[] = [];
    const old = pool.begin(jobsOf(1, 2, 3), (i) => arrived.push(i));
    helpers[0].ready();
    old.stop();
    const fresh = pool.begin(jobsOf(7), (i) => arrived.push(i));
    // An old answer frees the helper for the new render's piece.
    helpers[0].answer(0);
    expect(helpers[0].sent.map((m) => m.index)).toEqual([1, 2, 7]);
    helpers[0].answer(1);
    helpers[0].answer(2);
    expect(arrived).toEqual([7]);
    expect(Array.isArray(fresh.take(7))).toBe(true);
  });

  it("parses no further ahead of the render than its reach", () => {
    const { pool, helpers } = poolOf(1);
    const batch = pool.begin(jobsOf(...Array.from({ length: 100 }, (_, i) => i + 1)), () => undefined);
    helpers[0].ready();
    const sent = () => helpers[0].sent.map((m) => m.index);
    for (let k = 0; k < sent().length; k++) helpers[0].answer(k);
    expect(Math.max(...sent())).toBe(48);
    // The render moves on: so does the reach.
    batch.take(30);
    expect(Math.max(...sent())).toBe(50);
  });

  it("gives the render back what a failed helper held", () => {
    const { pool, helpers } = poolOf(2);
    const arrived: number[] = [];
    const batch = pool.begin(jobsOf(1, 2, 3, 4, 5), (i) => arrived.push(i));
    helpers.forEach((h) => h.ready());
    helpers[0].fail();
    expect(helpers[0].terminated).toBe(true);
    expect(arrived).toEqual([1, 2]);
    expect(batch.take(1)).toBeNull();
    expect(pool.size).toBe(1);
    // The one left takes the rest as it answers.
    helpers[1].answer(0);
    expect(helpers[1].sent.map((m) => m.index)).toEqual([3, 4, 5]);
  });
});
