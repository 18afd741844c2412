import { describe, expect, it } from "vitest";
import { FindSession, type FindView } from "./findSession";
import { PageText } from "./pageText";
import { NO_OPTIONS } from "./searchOptions";
import { INVALID_PATTERN } from "../host/protocol";

const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
};

function session(html: string, findPattern = async (): Promise<number[][]> => []) {
  const pane = document.body.appendChild(document.createElement("div"));
  pane.innerHTML = html;
  const views: FindView[] = [];
  const s = new FindSession(null, findPattern, (v) => views.push(v));
  const detach = s.attach(pane, new PageText(pane));
  return { pane, s, detach, last: () => views.at(-1) };
}

describe("a find bar's session", () => {
  it("steps round its matches and keeps the same occurrence current when the page is searched again", async () => {
    const { pane, s, detach, last } = session("<p>one needle</p><p>two needle</p><p>three needle</p>");
    s.find("needle", NO_OPTIONS, null);
    await settle();
    expect(last()).toEqual({ count: 3, current: 0, error: null });
    s.step(-1);
    expect(last()?.current).toBe(2);
    s.step(1);
    s.step(1);
    expect(last()?.current).toBe(1);
    // A block arrives above the current match: it stays the current one.
    pane.insertBefore(document.createElement("p"), pane.firstChild).textContent = "a late needle";
    s.again();
    await settle();
    expect(last()).toEqual({ count: 4, current: 2, error: null });
    detach();
  });

  it("shows the host's refusal of a pattern and no matches, until a search succeeds", async () => {
    const refuse = async (): Promise<number[][]> => {
      throw new Error(`${INVALID_PATTERN}unclosed group`);
    };
    const { s, detach, last } = session("<p>a (b</p>", refuse);
    s.find("(b", { ...NO_OPTIONS, regex: true }, null);
    await settle();
    expect(last()?.count).toBe(0);
    expect(last()?.error).toBe("Invalid regular expression: unclosed group");
    s.find("(b", NO_OPTIONS, null);
    await settle();
    expect(last()).toEqual({ count: 1, current: 0, error: null });
    detach();
  });
});
