// The engines some blocks draw with are large: each lives in its own chunk,
// fetched from the page's assets the first time a document needs it, so
// that a page's first screen never waits for an engine it may not use.
import { useEffect, useState } from "react";

export interface OnDemand<T> {
  /** The engine once it has come: a block drawn after that draws with it at once. */
  readonly ready: T | null;
  /** Fetches the engine, once; a failed fetch is tried again on the next call. */
  load(): Promise<T>;
}

export function onDemand<T>(fetch: () => Promise<T>): OnDemand<T> {
  let pending: Promise<T> | null = null;
  let ready: T | null = null;
  return {
    get ready() {
      return ready;
    },
    load() {
      pending ??= fetch().then(
        (engine) => (ready = engine),
        (e) => {
          pending = null;
          throw e;
        },
      );
      return pending;
    },
  };
}

const mermaidEngine = onDemand(() => import("./engine-mermaid"));
const chartEngine = onDemand(() => import("./engine-chart"));
/** highlight.js with its common languages. */
export const highlighter = onDemand(() => import("./engine-highlight"));
/** The YAML and TOML readers and writers. */
export const dataEngine = onDemand(() => import("./engine-data"));

export const loadMermaid = () => mermaidEngine.load();
export const loadChartEngine = () => chartEngine.load();

export type EngineState<T> = { engine: T; failed: false } | { engine: null; failed: boolean };

/**
 * `engine` for a block that `wants` it: null until it has come (the block
 * shows its plain form meanwhile) or when it could not be fetched.
 */
export function useEngine<T>(engine: OnDemand<T>, wants: boolean): EngineState<T> {
  const [failed, setFailed] = useState(false);
  const [, setCame] = useState(false);
  const ready = wants ? engine.ready : null;
  useEffect(() => {
    if (!wants || engine.ready !== null) return;
    let live = true;
    engine.load().then(
      () => live && setCame(true),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [engine, wants]);
  return ready !== null ? { engine: ready, failed: false } : { engine: null, failed: wants && failed };
}
