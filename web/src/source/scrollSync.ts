// Keeps the reading pane and the source pane scrolled to the same place.
// Each pane's anchors tie source lines to positions in its content; a scroll
// of one pane is turned into a line through its anchors and back into a
// position through the other's. The anchors are measured only at start,
// during the settle window, after size changes and when either pane's
// content is complete again, never while scrolling: a step is two
// bisections and one scroll write.
import { NO_ANCHORS, isEmpty, lineAt, measureReader, measureSource, positionOf, type Anchors } from "./anchors";

type Side = "reader" | "source";

/** The lock outlives the last step by this much, so the echo of a write is ignored. */
export const LOCK_RELEASE_MS = 150;
/** Rendering (pictures, diagrams, mathematics) moves blocks at these times after a start. */
export const SETTLE_MEASURES_MS = [60, 150, 300, 500, 700] as const;
export const SETTLE_WINDOW_MS = 700;
export const RESIZE_QUIET_MS = 120;
/** On the source pane while any of those timers runs: whoever waits for the sync to be quiet looks for its absence. */
export const SYNC_BUSY_ATTR = "data-sync-busy";

export interface SyncPanes {
  reader: HTMLElement;
  source: HTMLElement;
  /** The document column inside the reading pane, whose size follows rendering. */
  column(): Element | null;
  /** The source pane's line elements, in line order. */
  lines(): ArrayLike<HTMLElement>;
}

const PASSIVE: AddEventListenerOptions = { passive: true };

export class ScrollSync {
  private readerAnchors: Anchors = NO_ANCHORS;
  private sourceAnchors: Anchors = NO_ANCHORS;
  private lock: Side | null = null;
  /** The pane the reader last scrolled: after a size change the other follows it again. */
  private leader: Side = "reader";
  private userScrolled = false;
  private settling = false;
  private running = false;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private releaseTimer: ReturnType<typeof setTimeout> | null = null;
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private observer: ResizeObserver | null = null;
  private observedColumn: Element | null = null;
  // What the anchors were measured on; the same layout is not measured twice.
  private readerLayout = "";
  private sourceLayout = "";

  constructor(private readonly panes: SyncPanes) {}

  start() {
    this.stop();
    this.running = true;
    this.settling = true;
    this.userScrolled = false;
    this.lock = null;
    this.leader = "reader";
    this.measure(true);
    this.align();
    const { reader, source } = this.panes;
    reader.addEventListener("scroll", this.onReaderScroll, PASSIVE);
    source.addEventListener("scroll", this.onSourceScroll, PASSIVE);
    window.addEventListener("pagehide", this.stop);
    for (const at of SETTLE_MEASURES_MS) {
      this.later(at, () => {
        this.measure();
        this.align();
        if (at === SETTLE_WINDOW_MS) this.settling = false;
      });
    }
    if (typeof ResizeObserver !== "undefined") {
      this.observer = new ResizeObserver(this.onResize);
      this.observer.observe(source);
      this.observeColumn();
    }
  }

  stop = () => {
    if (!this.running) return;
    this.running = false;
    const { reader, source } = this.panes;
    reader.removeEventListener("scroll", this.onReaderScroll);
    source.removeEventListener("scroll", this.onSourceScroll);
    window.removeEventListener("pagehide", this.stop);
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    this.showBusy();
    this.releaseTimer = null;
    this.resizeTimer = null;
    this.observer?.disconnect();
    this.observer = null;
    this.observedColumn = null;
    this.lock = null;
  };

  /**
   * A pane's content is complete again (the document finished rendering, the
   * source finished filling): measure, and line the source up unless the
   * user has already taken over.
   */
  contentChanged() {
    if (!this.running) return;
    this.observeColumn();
    this.measure(true);
    this.align();
  }

  private later(ms: number, run: () => void): ReturnType<typeof setTimeout> {
    const t = setTimeout(() => {
      this.timers.delete(t);
      run();
      this.showBusy();
    }, ms);
    this.timers.add(t);
    this.showBusy();
    return t;
  }

  private cancel(t: ReturnType<typeof setTimeout> | null) {
    if (t === null) return;
    clearTimeout(t);
    this.timers.delete(t);
  }

  private showBusy() {
    this.panes.source.toggleAttribute(SYNC_BUSY_ATTR, this.timers.size > 0);
  }

  // The column may be replaced when a document is rendered anew.
  private observeColumn() {
    const column = this.panes.column();
    if (!this.observer || column === this.observedColumn) return;
    if (this.observedColumn) this.observer.unobserve(this.observedColumn);
    this.observedColumn = column;
    if (column) this.observer.observe(column);
  }

  /**
   * Takes both anchor lists again, unless a pane's layout is the one they
   * were taken on: a 2 MB document gives tens of thousands of anchors, and
   * the settle window and size changes would measure an unchanged page over
   * and over. Blocks move only with the height of the content that holds
   * them or the pane's width; `fresh` measures whatever the layout (new
   * content of the same height).
   */
  private measure(fresh = false) {
    const { reader, source } = this.panes;
    const lines = this.panes.lines();
    const column = this.panes.column();
    const readerLayout = `${reader.clientWidth} ${column instanceof HTMLElement ? column.offsetHeight : reader.scrollHeight}`;
    const last = lines.length ? lines[lines.length - 1] : null;
    const sourceLayout = `${source.clientWidth} ${lines.length} ${last ? last.offsetTop + last.offsetHeight : 0}`;
    if (fresh || readerLayout !== this.readerLayout) this.readerAnchors = measureReader(reader);
    if (fresh || sourceLayout !== this.sourceLayout) this.sourceAnchors = measureSource(source, lines);
    this.readerLayout = readerLayout;
    this.sourceLayout = sourceLayout;
  }

  private align() {
    if (!this.userScrolled && !isEmpty(this.readerAnchors) && !isEmpty(this.sourceAnchors)) this.syncFrom("reader");
  }

  private onResize = () => {
    this.cancel(this.resizeTimer);
    this.resizeTimer = this.later(RESIZE_QUIET_MS, () => {
      this.resizeTimer = null;
      this.measure();
      // Parts of a long page take their true heights only as the reader
      // comes near them, and the place that led must stay lined up.
      if (this.settling) this.align();
      else if (!isEmpty(this.readerAnchors) && !isEmpty(this.sourceAnchors)) this.syncFrom(this.leader);
    });
  };

  private onReaderScroll = () => this.scrolled("reader");
  private onSourceScroll = () => this.scrolled("source");

  private scrolled(side: Side) {
    // A write of ours echoes back from the other pane while the lock holds.
    if (this.lock !== other(side)) {
      this.leader = side;
      if (!this.settling) this.userScrolled = true;
    }
    this.syncFrom(side);
  }

  private syncFrom(side: Side) {
    if (this.lock === other(side)) return;
    this.lock = side;
    const [fromAnchors, toAnchors] =
      side === "reader" ? [this.readerAnchors, this.sourceAnchors] : [this.sourceAnchors, this.readerAnchors];
    if (!isEmpty(fromAnchors) && !isEmpty(toAnchors)) {
      const { reader, source } = this.panes;
      const [from, to] = side === "reader" ? [reader, source] : [source, reader];
      to.scrollTop = positionOf(toAnchors, lineAt(fromAnchors, from.scrollTop));
    }
    this.cancel(this.releaseTimer);
    this.releaseTimer = this.later(LOCK_RELEASE_MS, () => {
      this.releaseTimer = null;
      this.lock = null;
    });
  }
}

const other = (side: Side): Side => (side === "reader" ? "source" : "reader");
