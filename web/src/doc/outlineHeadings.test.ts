import { describe, expect, it } from "vitest";
import { HeadingCache, type Heading } from "./outlineHeadings";

/**
 * A pane as the reader builds one, its changes reported as the outline's
 * observer reports them; `list` answers the headings and which of them were
 * given again as they were, unread.
 */
function pane(html: string) {
  const root = document.createElement("div");
  root.innerHTML = `<article class="pm-doc">${html}</article>`;
  document.body.append(root);
  const observer = new MutationObserver(() => undefined);
  observer.observe(root, { childList: true, subtree: true, characterData: true });
  const cache = new HeadingCache(root);
  let last: Heading[] = [];
  const list = () => {
    cache.changed(observer.takeRecords());
    const before = last;
    last = cache.collect();
    return { names: last.map((h) => `${h.level}:${h.text}`), kept: last.filter((h) => before.includes(h)).map((h) => h.text) };
  };
  return { root, list };
}

describe("the outline's headings", () => {
  it("are read again in a unit something changed in, and only there", () => {
    const { root, list } = pane('<div class="pm-unit"><h1>One</h1></div><div class="pm-unit"><h2>Two</h2><p>x</p></div><div class="pm-unit"><h2>Three</h2></div>');
    expect(list().names).toEqual(["1:One", "2:Two", "2:Three"]);
    const [, second, third] = root.querySelectorAll(".pm-unit");
    // Text changed inside a unit, and a heading added to it.
    second.querySelector("h2")!.firstChild!.nodeValue = "Two, edited";
    second.querySelector("p")!.insertAdjacentHTML("afterend", "<h3>Two and a half</h3>");
    expect(list()).toEqual({ names: ["1:One", "2:Two, edited", "3:Two and a half", "2:Three"], kept: ["One", "Three"] });
    // A unit replaced, as a reload replaces a changed one.
    third.replaceWith(Object.assign(document.createElement("div"), { className: "pm-unit", innerHTML: "<h4>Four</h4>" }));
    expect(list()).toEqual({ names: ["1:One", "2:Two, edited", "3:Two and a half", "4:Four"], kept: ["One", "Two, edited", "Two and a half"] });
  });

  it("leave out the error box's heading and the footnotes' hidden label", () => {
    const { list } = pane('<div class="pm-doc__error"><h2>Can\'t open this document</h2></div><div class="pm-unit"><h2 class="pm-visually-hidden">Footnotes</h2><h2>Kept</h2></div>');
    expect(list().names).toEqual(["2:Kept"]);
  });
});
