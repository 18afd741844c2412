// The document view's state and operations, outside React so that the
// window's state, the toolbar, the panels and the observers all reach one
// instance: the history, reloads, what waits for the next load, the changed
// banner and dropped files. Where the pane stands is `ScrollPlacement`'s
// (placement.ts), where links lead the `LinkRouter`'s (linkRouter.ts).
import type { FileAccess } from "../files/fileAccess";
import type { SearchOptions } from "../search/searchOptions";
import type { HostCalls } from "../host/hostCalls";
import { EMPTY_HISTORY, current, jumpTo, pushEntry, type History, type HistoryEntry, type Place } from "./history";
import { USER_INPUT } from "./keeper";
import type { Banner } from "./onDisk";
import { absoluteDoc } from "./links";
import { errorMessage } from "../../renderer/errorMessage";
import { afterNextPaint } from "../../renderer/scheduling";
import { LinkRouter, type OutsideLink } from "./linkRouter";
import { ScrollPlacement } from "./placement";

export interface SearchSeed {
  query: string;
  ordinal: number;
  /** The folder search's switches, which the find bar takes over. */
  options?: SearchOptions;
}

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
  private readonly placement = new ScrollPlacement(() => this.state.pane);
  // A load asked for (another document, a reload) whose content is not yet
  // wholly on the page, and who waits for it.
  private loadPending = false;
  private renderWaiters: Array<() => void> = [];
  findBar: FindBarHooks | null = null;
  readonly links: LinkRouter;

  constructor(public deps: DocDeps) {
    this.links = new LinkRouter(deps, {
      open: (rel, anchor) => this.open(rel, anchor),
      outside: () => this.state.outside,
      setOutside: (outside) => this.set({ outside }),
    });
  }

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
      this.state.pane?.removeEventListener(type, this.placement.readerTakesOver);
      pane?.addEventListener(type, this.placement.readerTakesOver, { passive: true });
    }
    if (!pane) this.placement.cancel();
    this.set({ pane });
  };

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
    if (!changed) {
      this.placement.goTo(entry, smooth);
      return;
    }
    this.placement.cancel();
    this.pending.place = { offset: entry.offset, mark: entry.mark };
  }

  /** Empties the history: the window's state calls it whenever it sets a root. */
  resetHistory() {
    this.findBar?.close();
    this.placement.cancel();
    this.pending = { place: null, anchor: null, seed: null };
    this.set({ history: EMPTY_HISTORY, banner: null, outside: null });
    this.settleRendered();
  }

  open = (rel: string, anchor: string | null = null) => {
    this.pending.anchor = anchor;
    const already = this.doc === rel;
    this.setHistory(pushEntry(this.state.history, rel, this.placement.placeNow()), false);
    // No load follows for the shown document, so what waits for one is done now.
    if (already) {
      this.applyPendingAnchor();
      this.applyPendingSeed();
    }
    const { root, rememberRecent, refreshRecents } = this.deps;
    rememberRecent("doc", absoluteDoc(root(), rel)).then(() => refreshRecents()).catch(ignore);
  };

  private jump(index: number) {
    const next = jumpTo(this.state.history, index, this.placement.placeNow());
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
    this.pending.place = { offset: this.state.pane?.scrollTop ?? 0, mark: null };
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
    this.placement.arriving(this.pending.place, this.pending.anchor);
    this.pending.place = null;
    this.pending.anchor = null;
  };

  /** Part of the content is on the page: the reader's place is taken as soon as it is in. */
  loadProgress = () => this.placement.arrivedInPart();

  /** The whole document is on the page. */
  loadComplete = () => {
    this.placement.arrived();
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

  private applyPendingSeed() {
    const seed = this.pending.seed;
    this.pending.seed = null;
    if (seed) this.findBar?.open(seed);
  }

  /** Whether the anchor was found on the page and scrolled to. */
  private applyPendingAnchor(): boolean {
    const anchor = this.pending.anchor;
    this.pending.anchor = null;
    return anchor !== null && this.placement.toAnchor(anchor);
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
    const doc = this.doc;
    if (!doc) return;
    this.placement.toHeading(
      heading,
      (top) => this.setHistory(pushEntry(this.state.history, doc, this.placement.placeNow(), top), false),
      (top) => this.writeCurrentOffset(top),
    );
  }

  // ---- text zoom ----

  /** Remembers the block at the pane's top edge before a text-zoom step. */
  recordZoom = () => this.placement.recordZoom(this.doc !== null);

  /** Puts the remembered block back where it was once the new scale applies. */
  restoreZoom = () => this.placement.restoreZoom();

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
