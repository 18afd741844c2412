import { describe, expect, it, vi } from "vitest";
import { SVG_MARK } from "./findMarks";
import { TextIndex, type Match } from "./findText";
import { PageText } from "./pageText";

// Reading a page in slices takes many tasks; a loaded machine needs longer than the default.
vi.setConfig({ testTimeout: 30_000 });

const text = (ms: Match[] | null) => (ms ?? []).map((m) => m.node.data.slice(m.start, m.end));
const live = () => new AbortController().signal;

function pane(html: string) {
  const root = document.createElement("div");
  root.innerHTML = html;
  document.body.appendChild(root);
  return root;
}

// A page large enough to be read and searched over many slices: nested
// blocks, hidden parts, white space and a lower case longer than its text.
function bigPage(): HTMLElement {
  const words = ["ab", "Ab", "xaby", "İab", "no", "AB ab"];
  const parts: string[] = [];
  for (let i = 0; i < 1200; i++) {
    const w = words[i % words.length];
    parts.push(i % 7 === 0 ? `<ul><li><b>${w}</b> ${w}</li></ul>` : `<p>${w} <i>${w}</i>${i % 5 === 0 ? "<style>.ab{}</style>" : ""}</p>\n`);
  }
  return pane(parts.join(""));
}

describe("the page's text", () => {
  it("read and searched a slice at a time finds exactly what reading it at once does", async () => {
    const root = bigPage();
    const sliced = await TextIndex.build(root, live());
    const whole = TextIndex.of(root);
    expect(sliced?.size).toBe(whole.size);
    const a = await sliced!.findSliced("ab", live());
    const b = whole.find("ab");
    expect(a?.length).toBe(b.length);
    expect(a?.every((m, i) => m.node === b[i].node && m.start === b[i].start && m.end === b[i].end)).toBe(true);
    expect(b.length).toBe(2400);
    root.remove();
  });

  it("is read again after the page changed, also in the same task, but not for the find bar's own marks", async () => {
    const root = pane("<p>one ab</p>");
    const page = new PageText(root);
    let told = 0;
    page.onChange(() => told++);
    expect(text(await page.find("ab", live()))).toEqual(["ab"]);

    root.insertAdjacentHTML("beforeend", "<p>two AB</p>");
    expect(text(await page.find("ab", live()))).toEqual(["ab", "AB"]);

    const svg = root.appendChild(document.createElementNS("http://www.w3.org/2000/svg", "svg"));
    await Promise.resolve();
    const before = told;
    const mark = svg.appendChild(document.createElementNS("http://www.w3.org/2000/svg", "rect"));
    mark.setAttribute("class", SVG_MARK);
    await Promise.resolve();
    expect(told).toBe(before);
    root.querySelector("p")!.firstChild!.textContent = "gone";
    await Promise.resolve();
    expect(told).toBe(before + 1);
    expect(text(await page.find("ab", live()))).toEqual(["AB"]);
    page.dispose();
    root.remove();
  });

  it("answers null for a search stopped by a newer one", async () => {
    const root = bigPage();
    const page = new PageText(root);
    const stop = new AbortController();
    const first = page.find("ab", stop.signal);
    stop.abort();
    const second = page.find("no", live());
    expect(await first).toBeNull();
    expect((await second)?.length).toBe(400);
    page.dispose();
    root.remove();
  });
});
