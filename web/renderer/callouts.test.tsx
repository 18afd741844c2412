import { describe, expect, it } from "vitest";
import { renderMarkdown } from "./testing";
import { unfoldAllCallouts, unfoldCalloutsAround } from "./callouts";

/** Each callout of the page: its element, look, fold state, title and body text. */
function callouts(el: HTMLElement) {
  return [...el.querySelectorAll(".pm-callout")].map((c) => ({
    tag: c.localName,
    look: [...c.classList].filter((k) => k.startsWith("pm-callout--")).join(" "),
    open: c.localName === "details" ? (c as HTMLDetailsElement).open : null,
    title: c.querySelector(":scope > .pm-callout__title > .pm-callout__label")?.innerHTML,
    body: c.querySelector(":scope > .pm-callout__body")?.textContent?.replace(/\s+/g, " ").trim() ?? null,
  }));
}

const row = (tag: string, look: string, open: boolean | null, title: string, body: string | null) => ({ tag, look, open, title, body });

describe("callouts", () => {
  it.each([
    ["GitHub's note", "> [!NOTE]\n> Useful information.", [row("div", "pm-callout--note", null, "Note", "Useful information.")]],
    ["each GitHub alert", "> [!TIP]\n> a\n\n> [!IMPORTANT]\n> b\n\n> [!WARNING]\n> c\n\n> [!CAUTION]\n> d", [
      row("div", "pm-callout--tip", null, "Tip", "a"),
      row("div", "pm-callout--important", null, "Important", "b"),
      row("div", "pm-callout--warning", null, "Warning", "c"),
      row("div", "pm-callout--caution", null, "Caution", "d"),
    ]],
    ["a title of its own, with markup", "> [!info] My *own* title\n> Body", [row("div", "pm-callout--info", null, "My <em>own</em> title", "Body")]],
    ["a type in any case, and its aliases", "> [!Faq]\n> q\n\n> [!tldr] Short\n> s", [
      row("div", "pm-callout--question", null, "Faq", "q"),
      row("div", "pm-callout--abstract", null, "Short", "s"),
    ]],
    ["an unknown type looks like a note", "> [!recipe] Soup\n> Boil.", [row("div", "pm-callout--note", null, "Soup", "Boil.")]],
    ["folded", "> [!faq]- Why?\n> Because.", [row("details", "pm-callout--question", false, "Why?", "Because.")]],
    ["foldable, open", "> [!faq]+ Why?\n> Because.", [row("details", "pm-callout--question", true, "Why?", "Because.")]],
    ["a title only", "> [!warning] Mind the gap", [row("div", "pm-callout--warning", null, "Mind the gap", null)]],
    ["several paragraphs", "> [!tip]\n> one\n>\n> two", [row("div", "pm-callout--tip", null, "Tip", "one two")]],
    ["nested", "> [!note] Outer\n> text\n> > [!danger]- Inner\n> > deep", [
      row("div", "pm-callout--note", null, "Outer", "text Inner deep"),
      row("details", "pm-callout--danger", false, "Inner", "deep"),
    ]],
    ["in a list", "- item\n\n  > [!todo]\n  > do it", [row("div", "pm-callout--todo", null, "Todo", "do it")]],
  ])("%s", async (_name, md, expected) => {
    expect(callouts(await renderMarkdown(md))).toEqual(expected);
  });

  it.each([
    ["an ordinary quote", "> just a quote"],
    ["a marker after text", "> text [!NOTE]"],
    ["a marker that is not first", "> *a* [!NOTE]"],
    ["a marker in inline code", "> `[!NOTE]`"],
    ["code", "```\n> [!NOTE]\n```"],
    ["raw HTML", "<blockquote>\n<p>[!NOTE]</p>\n</blockquote>"],
    ["an empty type", "> [!] x"],
  ])("leaves %s alone", async (_name, md) => {
    expect((await renderMarkdown(md)).querySelector(".pm-callout")).toBeNull();
  });

  it("keeps the top-level line marker and admits no raw HTML in the title", async () => {
    const el = await renderMarkdown("para\n\n> [!note] <img src=x onerror=alert(1)> <script>x</script>t\n> body");
    const c = el.querySelector(".pm-callout")!;
    expect(c.getAttribute("data-source-line")).toBe("3");
    expect(c.querySelectorAll("script, [onerror]")).toHaveLength(0);
  });

  it("opens the folded callouts around a node, and all of them for a printout", async () => {
    const el = await renderMarkdown("> [!faq]- A\n> one\n\n> [!faq]- B\n> > [!tip]- C\n> > two\n\n> [!faq]+ D\n> three");
    const details = [...el.querySelectorAll("details")];
    const two = [...el.querySelectorAll(".pm-callout__body p")].find((p) => p.textContent === "two")!;
    unfoldCalloutsAround(two.firstChild!);
    expect(details.map((d) => d.open)).toEqual([false, true, true, true]);
    const refold = unfoldAllCallouts(el);
    expect(details.map((d) => d.open)).toEqual([true, true, true, true]);
    refold();
    expect(details.map((d) => d.open)).toEqual([false, true, true, true]);
  });
});
