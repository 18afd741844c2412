import { act } from "react";
import { createRoot } from "react-dom/client";
import type { ReactNode } from "react";
import { ReaderContext, type ReaderContextValue } from "./context";
import { MarkdownView } from "./MarkdownView";
// Tests have no worker: pages render with the loop on their own thread, which
// a page loads on its first render. Loaded with the tests' helpers, the first
// render of a file does not wait for it while a test steps in fixed ticks.
import "./pipeline/loop";
import { dataEngine, highlighter } from "./engines";

// The same for the engines code and data blocks fetch on first use: tests see
// blocks drawn with them at once, as a page does once they have come.
await Promise.all([highlighter.load(), dataEngine.load()]);

// React checks this flag before accepting act() outside its own test renderer.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export function makeContext(over: Partial<ReaderContextValue> = {}): ReaderContextValue {
  return {
    fileAccess: { assetUrl: async (rel: string) => `data:image/png;base64,${btoa(rel)}` },
    docDir: "",
    docRel: "doc.md",
    theme: "light",
    openExternal: () => {},
    onLink: () => {},
    resolveWiki: () => null,
    ...over,
  };
}

export interface Mounted {
  container: HTMLElement;
  rerender(node: ReactNode, ctx?: ReaderContextValue): Promise<void>;
  unmount(): void;
}

export async function mount(node: ReactNode, ctx: ReaderContextValue = makeContext()): Promise<Mounted> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  const render = async (n: ReactNode, c: ReaderContextValue) => {
    await act(async () => {
      root.render(<ReaderContext.Provider value={c}>{n}</ReaderContext.Provider>);
    });
  };
  await render(node, ctx);
  return {
    container,
    rerender: (n, c = ctx) => render(n, c),
    unmount: () => {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** Mounts MarkdownView and waits until the whole document is on the page. */
export async function mountComplete(source: string, ctx: ReaderContextValue = makeContext(), sourceLineOffset = 0): Promise<Mounted> {
  let finish!: () => void;
  const complete = new Promise<void>((r) => (finish = r));
  const mounted = await mount(<MarkdownView source={source} sourceLineOffset={sourceLineOffset} onComplete={finish} />, ctx);
  await act(() => complete);
  return mounted;
}

/** Renders markdown and hands back the article's element, settled. */
export async function renderMarkdown(
  source: string,
  over: Partial<ReaderContextValue> = {},
  sourceLineOffset = 0,
): Promise<HTMLElement> {
  return (await mountComplete(source, makeContext(over), sourceLineOffset)).container;
}

/** Waits, a few milliseconds at a time, until `check` holds (notes shown inside others render on later turns). */
export async function until(check: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 300 && !check(); i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });
  }
  if (!check()) throw new Error(`never: ${what}`);
}
