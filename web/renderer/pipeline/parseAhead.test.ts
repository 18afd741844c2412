import { afterEach, describe, expect, it, vi } from "vitest";
import { makeDoc } from "../../../bench/renderer/make-doc.mjs";
import { treeDigest } from "../../../bench/renderer/tree-digest.mjs";
import { renderAll } from "./renderAll";
import { PieceRenderer, WAITING } from "./pieces";
import { splitPieces } from "./cutPieces";
import { parsePiece, type PieceJob } from "./parsePiece";
import { ParsePool, TOO_LONG, parseBudget, type AheadAnswer } from "./parseAhead";
import { PLAIN_NOTES } from "./plainPiece";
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

describe("a reference defined far below its use", () => {
  const filler = (from: number) => Array.from({ length: 40 }, (_, i) => `## Part ${from + i}\n\n${"Words of a paragraph. ".repeat(20)}`).join("\n\n");
  // The first definition of a label counts, one in code is none, and the
  // footnotes' order stays the text's.
  const source = [
    "Top: [far][far], [twice][twice], [coded][coded] and a note[^n].",
    filler(0),
    "```\n[coded]: https://example.org/in-code\n```",
    filler(40),
    "[twice]: https://example.org/first\n\n[^n]: The note.",
    filler(80),
    "[far]: https://example.org/far\n\n[twice]: https://example.org/second\n\n[coded]: https://example.org/coded",
  ].join("\n\n");

  it("links the first screen having read only the pieces that may define its labels, as one pass over the text would", () => {
    const renderer = new PieceRenderer(request(source));
    const first = renderer.step();
    expect(renderer.pieceCount).toBeGreaterThan(15);
    expect(renderer.parsed).toBeLessThanOrEqual(5);
    const links = JSON.stringify(first !== WAITING && first?.nodes);
    for (const href of ["far", "first", "coded"]) expect(links).toContain(`"href":"https://example.org/${href}"`);
    const whole = renderAll(request(source), undefined, (t) => [{ text: t, line: 0, offset: 0 }]).units;
    const nodes = (units: Unit[]) => treeDigest(units.flatMap((u) => u.nodes ?? []));
    expect(nodes(renderAll(request(source)).units)).toBe(nodes(whole));
  });
});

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

  it("shows a piece whose parse ran past its budget as text with a note, and renders the rest", () => {
    // Hostile text of one paragraph: one piece, too long for the parser.
    const hostile = "[ (](".repeat(2000);
    const lines = doc.split("\n");
    const source = [...lines.slice(0, 200), "", hostile, "", ...lines.slice(200)].join("\n");
    const units = renderAhead(source, (job) => (job.text.includes(hostile) ? TOO_LONG : parsePiece(job))).units;
    const plain = units.filter((u) => JSON.stringify(u.nodes).includes(PLAIN_NOTES[TOO_LONG]));
    expect(plain).toHaveLength(1);
    expect(JSON.stringify(plain[0].nodes)).toContain(hostile);
    // Every other unit is what a render that parsed the piece gives.
    const others = renderAll(request(source)).units.filter((u) => !JSON.stringify(u.nodes).includes("[ (]("));
    expect(units.filter((u) => u !== plain[0])).toEqual(others);
  });

  it("has a long piece parsed under the budget instead of parsing it itself", () => {
    const long = Array.from({ length: 200 }, (_, i) => `Line ${i} of one long paragraph.`).join("\n");
    const source = `# Title\n\n${long}\n\nAfter.`;
    const renderer = new PieceRenderer(request(source), undefined, (t) => [
      { text: t.slice(0, 9), line: 0, offset: 0 },
      { text: t.slice(9), line: 2, offset: 9 },
    ]);
    const guarded: number[] = [];
    renderer.guardWith({ take: () => null, guard: (index) => (guarded.push(index), TOO_LONG) });
    const units: Unit[] = [];
    for (let u = renderer.step(); u && u !== WAITING; u = renderer.step()) units.push(u);
    expect(guarded).toEqual([1]);
    expect(JSON.stringify(units.map((u) => u.nodes))).toContain(PLAIN_NOTES[TOO_LONG]);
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

  it("reads a piece out of turn without moving the reach, and sends a guarded one at once however far", () => {
    const { pool, helpers } = poolOf(1);
    const batch = pool.begin(jobsOf(...Array.from({ length: 100 }, (_, i) => i + 1)), () => undefined);
    helpers[0].ready();
    const sent = () => helpers[0].sent.map((m) => m.index);
    expect(batch.take(95, true)).toBeNull();
    for (let k = 0; k < sent().length; k++) helpers[0].answer(k);
    expect(Math.max(...sent())).toBe(48);
    expect(batch.guard(99, jobsOf(99)[0].job, true)).toBe("pending");
    expect(sent().at(-1)).toBe(99);
    expect(sent().filter((i) => i > 48)).toEqual([99]);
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

  describe("budget", () => {
    afterEach(() => {
      vi.useRealTimers();
    });

    it("ends a helper whose parse runs past its budget: the piece comes back as too long, a fresh helper takes the rest", () => {
      vi.useFakeTimers();
      const { pool, helpers } = poolOf(1);
      const arrived: number[] = [];
      const jobs = jobsOf(1, 2, 3);
      const batch = pool.begin([...jobs], (i) => arrived.push(i));
      helpers[0].ready();
      expect(helpers[0].sent.map((m) => m.index)).toEqual([1, 2]);
      vi.advanceTimersByTime(parseBudget(jobs[0].job) - 1);
      expect(helpers[0].terminated).toBe(false);
      vi.advanceTimersByTime(1);
      expect(helpers[0].terminated).toBe(true);
      expect(arrived).toEqual([1]);
      expect(batch.take(1)).toBe(TOO_LONG);
      // The new helper, once ready, gets what the old one held besides.
      expect(helpers).toHaveLength(2);
      helpers[1].ready();
      expect(helpers[1].sent.map((m) => m.index)).toEqual([2, 3]);
      helpers[1].answer(0);
      expect(Array.isArray(batch.take(2))).toBe(true);
      // Each answer starts the clock afresh for the next piece.
      vi.advanceTimersByTime(parseBudget(jobs[2].job) - 1);
      helpers[1].answer(1);
      vi.advanceTimersByTime(parseBudget(jobs[2].job));
      expect(helpers[1].terminated).toBe(false);
      expect(Array.isArray(batch.take(3))).toBe(true);
    });

    it("replaces a helper still busy with a stopped render, so the next render does not wait on it", () => {
      vi.useFakeTimers();
      const { pool, helpers } = poolOf(1);
      const old = pool.begin(jobsOf(1), () => undefined);
      helpers[0].ready();
      old.stop();
      const arrived: number[] = [];
      const fresh = pool.begin(jobsOf(7), (i) => arrived.push(i));
      vi.advanceTimersByTime(1000);
      expect(helpers[0].terminated).toBe(true);
      helpers[1].ready();
      expect(helpers[1].sent.map((m) => m.index)).toEqual([7]);
      helpers[1].answer(0);
      expect(arrived).toEqual([7]);
      expect(Array.isArray(fresh.take(7))).toBe(true);
    });

    it("hands a piece the render asks for to a helper first, and says so", () => {
      const { pool, helpers } = poolOf(1);
      const batch = pool.begin(jobsOf(1, 2), () => undefined);
      helpers[0].ready();
      const [{ job }] = jobsOf(9);
      expect(batch.guard(9, job)).toBe("pending");
      helpers[0].answer(0);
      expect(helpers[0].sent.map((m) => m.index)).toEqual([1, 2, 9]);
      // With no helper left, the render parses it itself.
      const alone = new ParsePool(0, () => new FakeHelper() as unknown as Worker).begin([], () => undefined);
      expect(alone.guard(9, job)).toBeNull();
    });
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
