import { describe, expect, it, vi } from "vitest";
import { act, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

// The code and data engines come when a test lets each fetch go on, or fail.
const fetches = vi.hoisted(() => ({ highlight: [] as Array<(ok: boolean) => void>, data: [] as Array<(ok: boolean) => void> }));
vi.mock("../engines", async (importOriginal) => {
  const real = await importOriginal<typeof import("../engines")>();
  const gated = <T,>(waiting: Array<(ok: boolean) => void>, engine: () => Promise<T>) =>
    real.onDemand(() =>
      new Promise<void>((resolve, reject) => waiting.push((ok) => (ok ? resolve() : reject(new Error("fetch failed"))))).then(engine),
    );
  return {
    ...real,
    highlighter: gated(fetches.highlight, () => import("../engine-highlight")),
    dataEngine: gated(fetches.data, () => import("../engine-data")),
  };
});

// Loaded beforehand, so that a fetch let go finishes within a few turns.
await Promise.all([import("../engine-highlight"), import("../engine-data")]);
const { CodeBlock } = await import("./CodeBlock");
const { DataView } = await import("./DataView");
const { ReaderContext } = await import("../context");
const { isSettled } = await import("../../src/doc/settled");

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

async function mount(node: ReactNode): Promise<HTMLElement> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const context = {
    fileAccess: { assetUrl: async () => "" },
    docDir: "",
    docRel: "a.md",
    theme: "light" as const,
    openExternal: () => {},
    onLink: () => {},
    resolveWiki: () => null,
  };
  await act(async () => createRoot(container).render(<ReaderContext.Provider value={context}>{node}</ReaderContext.Provider>));
  return container;
}

/** Lets the one fetch asked for go on (or fail), and the blocks draw with what came. */
const let_ = async (waiting: Array<(ok: boolean) => void>, ok: boolean) => {
  expect(waiting).toHaveLength(1);
  await act(async () => {
    waiting.shift()!(ok);
    // The engine's module is imported after the fetch: a few turns of the loop.
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  });
};

// Each test fails a first fetch, then lets the next one come: an engine once
// come stays for the whole file, as it does for a page.
describe("engines fetched on a block's first use", () => {
  it("shows code as plain text, busy, until the highlighter comes; a failed fetch is asked for again", async () => {
    const first = await mount(<CodeBlock lang="ts" code="const a = 1;" />);
    const block = first.querySelector(".pm-code")!;
    expect([block.getAttribute("aria-busy"), block.textContent?.includes("const a = 1;"), block.querySelector(".hljs-keyword")]).toEqual(["true", true, null]);
    expect(isSettled(first)).toBe(false);
    // Failed: the text stays plain, and nothing waits for it any more.
    await let_(fetches.highlight, false);
    expect(block.hasAttribute("aria-busy")).toBe(false);
    expect(block.querySelector("pre code")!.textContent).toBe("const a = 1;");

    const el = await mount(
      <>
        <CodeBlock lang="ts" code="const b = 2;" />
        <CodeBlock lang={null} code="no language" />
      </>,
    );
    const [ts, plain] = [...el.querySelectorAll(".pm-code")];
    expect(ts.getAttribute("aria-busy")).toBe("true");
    // Text without a language never waits: nothing would highlight it.
    expect(plain.hasAttribute("aria-busy")).toBe(false);
    await let_(fetches.highlight, true);
    expect(ts.querySelector(".hljs-keyword")?.textContent).toBe("const");
    expect(isSettled(el)).toBe(true);

    const later = await mount(<CodeBlock lang="js" code="let c;" />);
    expect(later.querySelector(".hljs-keyword")?.textContent).toBe("let");
    expect(later.querySelector("[aria-busy]")).toBeNull();
    expect(fetches.highlight).toHaveLength(0);
  });

  it("shows YAML as supplied, with no Pretty or Raw, until the data engine comes; JSON never waits", async () => {
    const yamlText = "a:   1\nb: [x, y]\n";
    const failed = await mount(<DataView text={yamlText} format="yaml" />);
    await let_(fetches.data, false);
    expect(failed.querySelector(".pm-dataview__err")?.textContent).toBe("couldn't parse — showing raw");
    expect(failed.querySelector(".pm-dataview__err")!.getAttribute("title")).toBe("The YAML and TOML reader could not be loaded.");
    expect(failed.querySelector("[aria-busy]")).toBeNull();

    const el = await mount(
      <>
        <DataView text={yamlText} format="yaml" />
        <DataView text='{"a":1}' format="json" />
      </>,
    );
    const [yaml, json] = [...el.querySelectorAll<HTMLElement>(".pm-dataview")];
    expect(yaml.getAttribute("aria-busy")).toBe("true");
    expect(yaml.querySelector(".pm-dataview__body code")!.textContent).toBe(yamlText);
    expect(yaml.querySelector(".pm-dataview__toggle, .pm-dataview__err")).toBeNull();
    expect(json.hasAttribute("aria-busy")).toBe(false);
    expect(json.querySelector(".pm-dataview__tab.is-on")?.textContent).toBe("Pretty");

    await let_(fetches.data, true);
    expect(yaml.querySelector(".pm-dataview__body code")!.textContent).toBe("a: 1\nb:\n  - x\n  - y\n");
    expect(yaml.querySelector(".pm-dataview__tab.is-on")?.textContent).toBe("Pretty");
    expect(yaml.hasAttribute("aria-busy")).toBe(false);
  });
});
