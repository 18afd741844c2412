// One live preferences record per window: every change is applied to the page
// and written back whole at once.
import { loadPrefs, readingFontStack, savePrefs, storedPrintSettings, zoomStep, type KeyValueStore, type Prefs } from "./prefs";

export interface PageTarget {
  root: HTMLElement;
  /** The interface scale through the web view's own zoom, where there is one. */
  setZoom?: (level: number) => void;
}

export function applyPrefs(prefs: Prefs, target: PageTarget): void {
  const { root } = target;
  root.setAttribute("data-theme", prefs.theme);
  root.style.setProperty("--text-scale", String(prefs.textScale));
  // CSS zoom measures wrongly in WebKitGTK, which would throw off every
  // later measurement; the view's own zoom scales layout and measurement alike.
  if (target.setZoom) target.setZoom(prefs.uiScale);
  else root.style.setProperty("zoom", String(prefs.uiScale));
  const n = prefs.mediaMax;
  root.style.setProperty("--media-max", n === 0 ? "calc(100% * var(--text-scale))" : `calc(${n}px * var(--text-scale))`);
  root.style.setProperty("--media-max-fixed", n === 0 ? "100%" : `${n}px`);
  root.style.setProperty("--reading-font", readingFontStack(prefs.readingFont));
}

export class PrefsStore {
  private prefs: Prefs;
  private readonly listeners = new Set<() => void>();
  private readonly zoomWatchers = new Set<() => void>();

  constructor(
    private readonly storage: KeyValueStore,
    private readonly target: PageTarget,
    systemPrefersDark: () => boolean,
  ) {
    this.prefs = loadPrefs(storage, systemPrefersDark);
    applyPrefs(this.prefs, target);
    savePrefs(storage, this.prefs);
  }

  get = (): Prefs => this.prefs;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Called before every text-zoom step, so a view can hold its reading position. */
  onBeforeTextZoom(watcher: () => void): () => void {
    this.zoomWatchers.add(watcher);
    return () => this.zoomWatchers.delete(watcher);
  }

  update(partial: Partial<Prefs>): void {
    // The record is written whole: the print settings another window stored
    // meanwhile are kept, not overwritten with this window's older copy.
    this.prefs = { ...this.prefs, ...storedPrintSettings(this.storage), ...partial };
    applyPrefs(this.prefs, this.target);
    savePrefs(this.storage, this.prefs);
    for (const l of [...this.listeners]) l();
  }

  toggleTheme = () => this.update({ theme: this.prefs.theme === "dark" ? "light" : "dark" });
  toggleWide = () => this.update({ contentWide: !this.prefs.contentWide });
  toggleSource = () => this.update({ sourceSplit: !this.prefs.sourceSplit });
  setMediaMax = (px: number) => this.update({ mediaMax: px });

  zoomIn = () => this.setTextScale(zoomStep(this.prefs.textScale, 1));
  zoomOut = () => this.setTextScale(zoomStep(this.prefs.textScale, -1));
  zoomReset = () => this.setTextScale(1);

  private setTextScale(next: number) {
    if (next === this.prefs.textScale) return;
    for (const w of [...this.zoomWatchers]) w();
    this.update({ textScale: next });
  }
}
