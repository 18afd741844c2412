// The document view's state and operations, outside React so that the
// shell, the toolbar, the panels and the observers all reach one instance:
// history with scroll offsets, reloads, what waits for the next load, the
// changed banner, the out-of-folder dialog, scroll keepers and zoom anchoring.
import { SOURCE_LINE_ATTR, STAND_IN_CLASS, UNIT_CLASS, dirName, joinPath, placeOf } from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { SearchOptions } from "../search/searchOptions";
import type { HostCalls } from "../files/hostCalls";
import { EMPTY_HISTORY, current, jumpTo, pushEntry, type History, type HistoryEntry, type Place, type PlaceMark } from "./history";
import { ScrollKeeper, USER_INPUT } from "./keeper";
import type { Banner } from "./onDisk";
import { absoluteDoc, decodePath, errorMessage, isMailLink, isMarkdownPath, relativeToRoot, splitHref } from "./links";

/** Where an anchor or outline heading lands below the pane's top edge. */
export const ANCHOR_GAP = 12;
export const ANCHOR_KEEP_MS = 800;
export const ZOOM_KEEP_MS = 500;
/** Longest a place is held while a document arrives; arriving ends it sooner. */
const ARRIVAL_KEEP_MS = 120_000;

interface Arrival {
  offset: number;
  mark: PlaceMark | null;
  anchor: string | null;
  holding?: boolean;
}

export interface SearchSeed {
  query: string;
  ordinal: number;
  /** The folder search's switches, which the find bar takes over. */
  options?: SearchOptions;
}

export interface OutsideLink {
  href: string;
  targetAbs: string;
  higherAbs: string;
}

/** Where a link leads (`DocController.aim`). */
export type LinkAim =
  | { kind: "doc"; rel: string; fragment: string | null }
  | { kind: "outside"; link: OutsideLink }
  | { kind: "mail" }
  | { kind: "note"; note: string }
  | { kind: "none" };

/** What the find bar offers the document view. */
export interface FindBarHooks {
  open(seed: SearchSeed): void;
  close(): void;
}

export interface DocDeps {
  files: FileAccess;
  host: HostCalls | null;
  root(): string | null;
  /** Records a visit in the recent items; it never fails. */
  rememberRecent(kind: "folder" | "doc", path: string): Promise<unknown>;
  refreshRecents(): Promise<unknown>;
  raiseNote(text: string): void;
}

export interface DocState {
  history: History;
  reload: number;
  banner: Banner;
  /**
   * The banner has been answered with Reload: it keeps its room, unseen,
   * until the reloaded text has been painted (see `reload`).
   */
  bannerLeaving: boolean;
  outside: OutsideLink | null;
  /** The reading pane while it is on the page. */
  pane: HTMLElement | null;
  /** Counts the times the whole shown document came to be on the page (a
   * load or a reload): what reads the rendered page reads it again then. */
  rendered: number;
}

const ignore = () => {};

export class DocController {
  private state: DocState = { history: EMPTY_HISTORY, reload: 0, banner: null, bannerLeaving: false, outside: null, pane: null, rendered: 0 };
  private readonly listeners = new Set<() => void>();
  private pending: { place: Place | null; anchor: string | null; seed: SearchSeed | null } = {
    place: null,
    anchor: null,
    seed: null,
  };
  private readonly keeper = new ScrollKeeper();
  // A load asked for (another document, a reload) whose content is not yet
  // wholly on the page, and who waits for it.
  private loadPending = false;
  private renderWaiters: Array<() => void> = [];
  private zoomMark: { el: Element; top: number } | null = null;
  /** The place the content now arriving should show. */
  private arrival: Arrival | null = null;
  findBar: FindBarHooks | null = null;

  constructor(public deps: DocDeps) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): DocState => this.state;

  private set(partial: Partial<DocState>) {
    // Any other word on the banner ends its leaving.
    if ("banner" in partial && !("bannerLeaving" in partial)) partial = { ...partial, bannerLeaving: false };
    this.state = { ...this.state, ...partial };
    for (const l of [...this.listeners]) l();
  }

  get doc(): string | null {
    return current(this.state.history)?.path ?? null;
  }

  setPane = (pane: HTMLElement | null) => {
    if (pane === this.state.pane) return;
    this.state.pane?.removeEventListener("click", this.followInPageLink);
    pane?.addEventListener("click", this.followInPageLink);
    for (const type of USER_INPUT) {
      this.state.pane?.removeEventListener(type, this.readerTakesOver);
      pane?.addEventListener(type, this.readerTakesOver, { passive: true });
    }
    if (!pane) this.keeper.cancel();
    this.set({ pane });
  };

  // The reader's own scroll always wins over a place still arriving, also
  // before any keeper holds it (between a load's first content and its
  // first screen) and after (when the load completes).
  private readerTakesOver = () => {
    if (!this.arrival) return;
    this.arrival = null;
    this.keeper.cancel();
  };

  private get column(): HTMLElement | null {
    return this.state.pane?.querySelector<HTMLElement>(".pm-doc") ?? null;
  }

  private offsetNow(): number {
    return this.state.pane?.scrollTop ?? 0;
  }

  private placeNow(): Place {
    const pane = this.state.pane;
    const column = this.column;
    const block = pane && column ? blockAtTop(pane, column, true) : null;
    const line = Number(block?.getAttribute(SOURCE_LINE_ATTR) ?? NaN);
    const mark = pane && block && Number.isInteger(line) ? { line, into: pane.getBoundingClientRect().top - block.getBoundingClientRect().top } : null;
    return { offset: this.offsetNow(), mark };
  }

  // ---- history ----

  private setHistory(next: History, smooth: boolean) {
    const before = this.doc;
    const entry = current(next);
    const changed = (entry?.path ?? null) !== before;
    if (changed && entry) this.loadPending = true;
    this.set(changed ? { history: next, banner: null } : { history: next });
    if (entry) this.show(entry, changed, smooth);
  }

  private show(entry: HistoryEntry, changed: boolean, smooth: boolean) {
    this.findBar?.close();
    this.keeper.cancel();
    if (changed) {
      this.pending.place = { offset: entry.offset, mark: entry.mark };
      return;
    }
    // A place taken within the shown document outranks the one it was arriving at.
    this.arrival = null;
    const pane = this.state.pane;
    if (!pane) return;
    // In a huge document the marked block may be a far unit's stand-in, its
    // text alone, until the unit itself comes in at the place, a little
    // higher or lower: the step is then taken at once and the block found
    // again wherever the unit puts it (a smooth scroll would aim at where
    // it stood when the scroll began).
    const windowed = this.column?.querySelector(`:scope > .${STAND_IN_CLASS}`) != null;
    pane.scrollTo({ top: this.topFor(pane, entry.mark) ?? entry.offset, behavior: smooth && !windowed ? "smooth" : "auto" });
    if ((!smooth || windowed) && entry.mark) {
      const mark = entry.mark;
      this.keeper.start(pane, this.column, () => {
        const top = this.topFor(pane, mark);
        if (top !== null) pane.scrollTop = top;
      }, ANCHOR_KEEP_MS);
    }
  }

  /** Empties the history: the shell calls it whenever it sets a root. */
  resetHistory() {
    this.findBar?.close();
    this.keeper.cancel();
    this.pending = { place: null, anchor: null, seed: null };
    this.set({ history: EMPTY_HISTORY, banner: null, outside: null });
    this.settleRendered();
  }

  open = (rel: string, anchor: string | null = null) => {
    this.pending.anchor = anchor;
    const already = this.doc === rel;
    this.setHistory(pushEntry(this.state.history, rel, this.placeNow()), false);
    // No load follows for the shown document, so what waits for one is done now.
    if (already) {
      this.applyPendingAnchor();
      this.applyPendingSeed();
    }
    const { root, rememberRecent, refreshRecents } = this.deps;
    rememberRecent("doc", absoluteDoc(root(), rel)).then(() => refreshRecents()).catch(ignore);
  };

  private jump(index: number) {
    const next = jumpTo(this.state.history, index, this.placeNow());
    if (next) this.setHistory(next, true);
  }

  back = () => this.jump(this.state.history.index - 1);
  forward = () => this.jump(this.state.history.index + 1);
  first = () => this.jump(0);
  last = () => this.jump(this.state.history.entries.length - 1);

  private writeCurrentOffset(offset: number) {
    const { entries, index } = this.state.history;
    if (index < 0) return;
    this.set({ history: { index, entries: entries.map((e, i) => (i === index ? { ...e, offset, mark: null } : e)) } });
  }

  // ---- loading ----

  reload = () => {
    this.loadPending = true;
    // A reload keeps the page's unchanged parts and their heights: the offset
    // still names the reader's place, where an edit above would move a block's line.
    this.pending.place = { offset: this.offsetNow(), mark: null };
    // Taking the banner out changes the reading pane's height, which costs a
    // long page tens of milliseconds of layout, and more as parts of the page
    // come near the larger view; done at once, the new text would wait for
    // it. It is hidden now and gives its room back once the new text is
    // painted.
    this.set({ bannerLeaving: this.state.banner !== null, reload: this.state.reload + 1 });
  };

  /** Makes the find bar open with this seed once the next load completes. */
  setSearchSeed(seed: SearchSeed | null) {
    this.pending.seed = seed;
  }

  /** Opens a folder search hit: the document, with the find bar on the hit. */
  openSearchHit(rel: string, seed: SearchSeed) {
    if (this.doc === rel) {
      this.findBar?.open(seed);
      return;
    }
    this.setSearchSeed(seed);
    this.open(rel);
  }

  /**
   * A load's answer is in and its content starts to arrive: what waits for
   * the load (the offset to restore, the anchor) now belongs to it.
   */
  loadBegins = () => {
    const place = this.pending.place;
    this.arrival = { offset: place?.offset ?? 0, mark: place?.mark ?? null, anchor: this.pending.anchor };
    this.pending.place = null;
    this.pending.anchor = null;
  };

  /**
   * Part of the content is on the page: the reader's place is taken as soon
   * as it is in, and held while the rest arrives, until the reader scrolls.
   */
  loadProgress = () => {
    const pane = this.state.pane;
    const arrival = this.arrival;
    if (!pane || !arrival || arrival.holding) return;
    arrival.holding = true;
    this.arrive();
    this.keeper.start(pane, this.column, this.arrive, ARRIVAL_KEEP_MS, () => (this.arrival = null));
  };

  /** The whole document is on the page. */
  loadComplete = () => {
    const pane = this.state.pane;
    const arrival = this.arrival;
    this.arrival = null;
    if (pane && arrival) {
      if (!arrival.holding) this.keeper.cancel();
      // Pictures, diagrams and maths still come in after the text: the
      // place is held a little longer.
      const place = this.placeFor(pane, arrival);
      place();
      if (arrival.anchor || arrival.mark || arrival.offset > 0) this.keeper.start(pane, this.column, place, ANCHOR_KEEP_MS);
      else this.keeper.cancel();
    }
    this.applyPendingSeed();
    this.set({ rendered: this.state.rendered + 1 });
    this.settleRendered();
    if (this.state.bannerLeaving) afterNextPaint(() => this.state.bannerLeaving && this.set({ banner: null }));
  };

  /** Resolves once the shown document is wholly on the page: at once unless a load is under way. */
  whenRendered(): Promise<void> {
    if (!this.loadPending) return Promise.resolve();
    return new Promise((resolve) => this.renderWaiters.push(resolve));
  }

  private settleRendered() {
    this.loadPending = false;
    const waiters = this.renderWaiters;
    this.renderWaiters = [];
    for (const w of waiters) w();
  }

  private arrive = () => {
    const pane = this.state.pane;
    if (pane && this.arrival) this.placeFor(pane, this.arrival)();
  };

  // The anchor's element when it is on the page (an anchor that never
  // arrives leaves the offset); otherwise the marked block, once it is in;
  // otherwise the offset, as far as the page reaches yet.
  private placeFor(pane: HTMLElement, arrival: Arrival): () => void {
    return () => {
      const target = arrival.anchor ? findAnchor(pane, arrival.anchor) : null;
      if (target) pane.scrollTop = Math.max(0, contentTop(pane, target) - ANCHOR_GAP);
      else pane.scrollTop = this.topFor(pane, arrival.mark) ?? arrival.offset;
    };
  }

  /** The scroll offset that puts the marked block where it stood, if it is on the page. */
  private topFor(pane: HTMLElement, mark: PlaceMark | null): number | null {
    const column = this.column;
    if (!mark || !column) return null;
    const block = column.querySelector(`:scope > [${SOURCE_LINE_ATTR}="${mark.line}"], :scope > .${UNIT_CLASS} > [${SOURCE_LINE_ATTR}="${mark.line}"]`);
    // A far unit's stand-in does not lay its blocks out where the unit
    // does: the offset stands for the place until the unit itself is in
    // (the stand-in keeps the unit's height).
    if (!block || block.closest(`.${STAND_IN_CLASS}`)) return null;
    return Math.max(0, contentTop(pane, block) + mark.into);
  }

  private applyPendingSeed() {
    const seed = this.pending.seed;
    this.pending.seed = null;
    if (seed) this.findBar?.open(seed);
  }

  /** Whether the anchor was found on the page and scrolled to. */
  private applyPendingAnchor(): boolean {
    const anchor = this.pending.anchor;
    this.pending.anchor = null;
    const pane = this.state.pane;
    if (!anchor || !pane) return false;
    const find = () => findAnchor(pane, anchor);
    if (!find()) return false;
    const place = () => {
      const target = find();
      if (target) pane.scrollTop = Math.max(0, contentTop(pane, target) - ANCHOR_GAP);
    };
    place();
    this.arrival = null;
    this.keeper.start(pane, this.column, place, ANCHOR_KEEP_MS);
    return true;
  }

  // The renderer leaves in-page links ("#…") to the web view, which finds
  // only the exact id; an id from raw HTML carries the sanitiser's prefix.
  // Such links land here as links from other documents do.
  private followInPageLink = (e: MouseEvent) => {
    const link = e.target instanceof Element ? e.target.closest("a") : null;
    const href = link?.getAttribute("href");
    if (e.defaultPrevented || !href?.startsWith("#") || href.length === 1) return;
    this.pending.anchor = href.slice(1);
    if (this.applyPendingAnchor()) e.preventDefault();
  };

  // ---- outline ----

  navigateToHeading(heading: Element) {
    const pane = this.state.pane;
    const doc = this.doc;
    if (!pane || !doc) return;
    this.zoomMark = null;
    this.arrival = null;
    // A huge document's far heading is its unit's stand-in, which the unit
    // itself replaces once the jump brings it near: the heading is then
    // found again by its id.
    let at = heading;
    const current = () => (at.isConnected || !at.id ? at : (at = findAnchor(pane, at.id) ?? at));
    const target = () => clamp(contentTop(pane, current()) - ANCHOR_GAP, 0, pane.scrollHeight - pane.clientHeight);
    this.setHistory(pushEntry(this.state.history, doc, this.placeNow(), target()), false);
    const hold = () => {
      if (!current().isConnected) return;
      const top = target();
      pane.scrollTop = top;
      this.writeCurrentOffset(top);
    };
    this.keeper.start(pane, this.column, hold, ANCHOR_KEEP_MS);
  }

  // ---- text zoom ----

  /** Remembers the block at the pane's top edge before a text-zoom step. */
  recordZoom = () => {
    const pane = this.state.pane;
    const column = this.column;
    this.zoomMark = null;
    if (!pane || !column || !this.doc) return;
    const el = blockAtTop(pane, column);
    if (el) this.zoomMark = { el, top: el.getBoundingClientRect().top - pane.getBoundingClientRect().top };
  };

  /** Puts the remembered block back where it was once the new scale applies. */
  restoreZoom = () => {
    const mark = this.zoomMark;
    this.zoomMark = null;
    const pane = this.state.pane;
    if (!mark || !pane || !mark.el.isConnected) return;
    this.keeper.cancel();
    this.arrival = null;
    const hold = () => {
      if (!mark.el.isConnected) return;
      pane.scrollTop += mark.el.getBoundingClientRect().top - pane.getBoundingClientRect().top - mark.top;
    };
    hold();
    this.keeper.start(pane, this.column, hold, ZOOM_KEEP_MS);
  };

  // ---- changed banner ----

  // Documents whose text this window has shown: only those can be removed.
  private readonly everShown = new Set<string>();
  noteShown = (doc: string) => void this.everShown.add(doc);
  wasShown = (doc: string) => this.everShown.has(doc);

  showBanner = (banner: Banner) => this.set({ banner });
  dismissBanner = () => this.set({ banner: null });

  /**
   * Calls `listener` when files of the folder may have changed: written in
   * place, or added, removed or renamed. Notes shown inside the open one
   * read themselves again then.
   */
  watchFiles = (listener: () => void): (() => void) => {
    const host = this.deps.host;
    if (!host) return ignore;
    const offWritten = host.onFilesChanged(listener);
    const offTree = host.onTreeChanged(listener);
    return () => {
      offWritten();
      offTree();
    };
  };

  // ---- links ----

  /**
   * Where a link leads, as following it would find: a document of the root
   * (with its anchor), a place outside the root, a mail address, or only a
   * note to raise. `from` is the document that holds the link. Nothing is
   * opened, so the hover cards ask it too.
   */
  aim = async (href: string, from: string): Promise<LinkAim> => {
    if (isMailLink(href)) return { kind: "mail" };
    const { path: raw, fragment } = splitHref(href);
    if (!raw) return { kind: "none" };
    const path = decodePath(raw);
    const { files, root } = this.deps;
    let answer;
    try {
      answer = await files.resolveLink(from, path);
    } catch (e) {
      return { kind: "note", note: `Couldn't resolve that link: ${errorMessage(e)}` };
    }
    if (!answer.inRoot) return { kind: "outside", link: { href: path, targetAbs: answer.targetAbs, higherAbs: answer.higherAbs } };
    if (!isMarkdownPath(path)) return { kind: "note", note: `Can't open "${path}" in the reader (not a markdown file).` };
    return { kind: "doc", rel: relativeToRoot(root(), answer.targetAbs) ?? joinPath(dirName(from), path), fragment };
  };

  /** The link router: `from` is the document that holds the link. */
  route = async (href: string, from: string) => {
    const aim = await this.aim(href, from);
    // The host asks the user first before a mail address; its answer, a refusal included, needs no words here.
    if (aim.kind === "mail") this.deps.files.openExternal(href).catch(ignore);
    else if (aim.kind === "outside") this.set({ outside: aim.link });
    else if (aim.kind === "note") this.deps.raiseNote(aim.note);
    else if (aim.kind === "doc") this.open(aim.rel, aim.fragment);
  };

  cancelOutside = () => this.set({ outside: null });

  openOutsideTarget = () => this.leaveFolder((o) => o.targetAbs, (o) => `Couldn't open "${o.targetAbs}" — it may not exist.`);
  openOutsideHigher = () => this.leaveFolder((o) => o.higherAbs, (o) => `Couldn't open "${o.higherAbs}".`);

  private leaveFolder(path: (o: OutsideLink) => string, failure: (o: OutsideLink) => string) {
    const outside = this.state.outside;
    if (!outside) return;
    this.set({ outside: null });
    this.deps.files.openPath(path(outside)).catch(() => this.deps.raiseNote(failure(outside)));
  }

  // ---- dropped files ----

  dropped = (paths: readonly string[]) => {
    const { host, files, raiseNote } = this.deps;
    if (!host) return;
    paths.forEach((path, i) => {
      if (i > 0) {
        files.openPath(path).catch(ignore);
        return;
      }
      host.openDropped(path).then(
        (rel) => {
          if (typeof rel === "string" && rel) this.open(rel);
        },
        (e) => raiseNote(`Couldn't open the dropped file: ${errorMessage(e)}`),
      );
    });
  };
}

/** Runs `task` once the next frame has been drawn. */
function afterNextPaint(task: () => void) {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(task, 0));
  else setTimeout(task, 0);
}

function clamp(n: number, lo: number, hi: number) {
  return Math.max(lo, Math.min(n, Math.max(lo, hi)));
}

/**
 * The first block whose bottom is below the pane's top edge; with `lined`,
 * the first that carries its source line. A display formula carries none:
 * standing at the top edge, it would leave a history place without a mark,
 * and a raw offset lands elsewhere on a page whose far parts have guessed
 * heights.
 */
function blockAtTop(pane: HTMLElement, column: Element, lined = false): Element | null {
  const paneTop = pane.getBoundingClientRect().top;
  const below = (el: Element) => el.getBoundingClientRect().bottom > paneTop;
  const fits = (el: Element) => (!lined || el.hasAttribute(SOURCE_LINE_ATTR)) && below(el);
  for (const outer of column.children) {
    if (!below(outer)) continue;
    // The renderer's unit boxes are a few screens tall: the block itself is the mark.
    const block = outer.classList.contains(UNIT_CLASS) ? ([...outer.children].find(fits) ?? (lined ? null : outer)) : fits(outer) ? outer : null;
    if (block) return block;
  }
  return null;
}

/** An element's top within the pane's scrolled content (a far unit's text is where its box is). */
function contentTop(pane: HTMLElement, el: Element): number {
  return placeOf(el).getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
}

const USER_CONTENT = "user-content-";

// Heading ids are exact; a fragment that arrives percent-encoded is tried
// decoded too, so an escaped link to a named element still lands, and then
// with the prefix that the sanitiser gives every id written in raw HTML.
function findAnchor(pane: HTMLElement, id: string): Element | null {
  const plain = [id, decodePath(id)];
  for (const candidate of new Set([...plain, ...plain.map((p) => USER_CONTENT + p)])) {
    const el = pane.ownerDocument.getElementById(candidate);
    if (el && pane.contains(el)) return el;
  }
  return null;
}
