// Whether the find bar is open, and with which seed: a small store outside
// React, so that the document view, the toolbar and the shortcuts reach one
// bar. It is the document view's find bar hooks.
import type { FindBarHooks, SearchSeed } from "../doc/controller";

export interface FindBarState {
  open: boolean;
  seed: SearchSeed | null;
  /** Counts seeded opens: each one makes a fresh bar. */
  seedCount: number;
  /** Counts the requests for the field's focus. */
  focusCount: number;
}

const CLOSED: FindBarState = { open: false, seed: null, seedCount: 0, focusCount: 0 };

export class FindBarStore implements FindBarHooks {
  private state: FindBarState = CLOSED;
  private readonly listeners = new Set<() => void>();

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): FindBarState => this.state;

  private set(next: FindBarState) {
    this.state = next;
    for (const l of [...this.listeners]) l();
  }

  /** Opens the bar with a query and the occurrence to show. */
  open(seed: SearchSeed): void {
    const s = this.state;
    this.set({ open: true, seed, seedCount: s.seedCount + 1, focusCount: s.focusCount + 1 });
  }

  /** Ctrl+F and the toolbar: the unseeded bar, focused, its text selected. */
  openPlain = (): void => {
    const s = this.state;
    this.set({ ...s, open: true, seed: null, focusCount: s.focusCount + 1 });
  };

  close = (): void => {
    if (!this.state.open && !this.state.seed) return;
    this.set({ ...this.state, open: false, seed: null });
  };
}
