// The previewer's side of the preview protocol against protocol.ts: the
// bridge script it injects, run against a stand-in for the web view's host
// channel, and the names its message reader and globals use.
import { describe, expect, it } from "vitest";
import { THEME_MESSAGE_TYPE, themeFromMessage, type InjectedPreview, type PageMessage, type PreviewBridge } from "./protocol";

const previewerSources = import.meta.glob<string>(["../../../previewer/**/*.cpp", "../../../previewer/**/*.hpp", "../../../previewer/**/*.js"], {
  query: "?raw",
  import: "default",
  eager: true,
});

function source(name: string): string {
  const found = Object.entries(previewerSources).filter(([path]) => path.endsWith(`/${name}`));
  if (found.length !== 1) throw new Error(`expected one ${name} under previewer/, found ${found.length}`);
  return found[0][1];
}

const bridgeScript = source("preview_bridge.js");
const messages = source("page_protocol.hpp");
const globalsWriter = source("page_setup.cpp");

/** A C++ constant of the protocol header: inline constexpr char NAME[] = "…"; */
function constant(name: string): string {
  const found = new RegExp(`\\b${name}\\[\\]\\s*=\\s*"([^"]*)"`).exec(messages);
  if (!found) throw new Error(`no ${name} in page_protocol.hpp`);
  return found[1];
}

const ORIGIN = "pm-preview://preview-document";

/** Runs the bridge as the host does, with the document's origin; answers what it posted. */
function injectBridge() {
  const posted: unknown[] = [];
  const win = { chrome: { webview: { postMessage: (value: unknown) => posted.push(JSON.parse(JSON.stringify(value))) } } } as {
    chrome: unknown;
    __PREVIEW_BRIDGE__?: Required<PreviewBridge>;
  };
  new Function("window", `(${bridgeScript})(${JSON.stringify(ORIGIN)});`)(win);
  return { bridge: win.__PREVIEW_BRIDGE__!, posted };
}

describe("preview protocol", () => {
  it("the bridge posts the page messages, and the previewer reads them by the same names", () => {
    const { bridge, posted } = injectBridge();
    bridge.openExternal("https://example.com/a");
    bridge.openExternal(42 as unknown as string);
    bridge.openInApp();
    bridge.openInApp("other.md");
    const expected: PageMessage[] = [
      { t: "ext", u: "https://example.com/a" },
      { t: "ext", u: "42" },
      { t: "app", r: "" },
      { t: "app", r: "other.md" },
    ];
    expect(posted).toEqual(expected);
    // What the previewer's reader looks for in each.
    const [ext, , app] = expected as [Extract<PageMessage, { t: "ext" }>, unknown, Extract<PageMessage, { t: "app" }>];
    expect(Object.keys(ext)).toEqual([constant("kMessageTag"), constant("kOpenExternalUrl")]);
    expect(ext.t).toBe(constant("kOpenExternalTag"));
    expect(app.t).toBe(constant("kOpenInAppTag"));
  });

  it("the bridge addresses pictures under the document's origin, never rejecting", async () => {
    const { bridge } = injectBridge();
    const rows: [string, string][] = [
      ["./images/a.png", "images/a.png"],
      ["/root.png", "root.png"],
      ["\\back.png", "back.png"],
      [".attachments/x.png", ".attachments/x.png"],
      ["a?b#c%d.png", "a%3Fb%23c%25d.png"],
      ["sub dir/é.png", "sub%20dir/%C3%A9.png"],
    ];
    for (const [rel, path] of rows) await expect(bridge.assetUrl(rel)).resolves.toBe(`${ORIGIN}/${path}`);
  });

  it("the host's theme message is the one the page follows", () => {
    expect(constant("kThemeMessageType")).toBe(THEME_MESSAGE_TYPE);
    expect(themeFromMessage({ type: THEME_MESSAGE_TYPE, theme: "dark" })).toBe("dark");
    expect(themeFromMessage({ type: THEME_MESSAGE_TYPE, theme: "light" })).toBe("light");
    for (const other of [null, "dark", { type: "other", theme: "dark" }, { type: THEME_MESSAGE_TYPE, theme: "blue" }]) {
      expect(themeFromMessage(other)).toBeNull();
    }
  });

  it("the previewer writes every field of the injected document", () => {
    const fields: (keyof InjectedPreview)[] = ["source", "dir", "theme"];
    for (const field of fields) expect(globalsWriter).toMatch(new RegExp(`window\\.__PREVIEW__=\\{(?:[\\s\\S]*?,)?${field}:\\\\"`));
  });
});
