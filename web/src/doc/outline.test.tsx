import { afterEach, describe, expect, it } from "vitest";
import { FixtureHost } from "../files/fixture";
import { mountApp } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

describe("outline", () => {
  it("lists headings by the text they show, without the footnotes' hidden label", async () => {
    const doc = "# Intro\n\n## Math $$x^2$$ head\n\nClaim[^n].\n\n[^n]: Source.";
    const app = (mounted = await mountApp(new FixtureHost({ files: { "a.md": doc }, initialDoc: "a.md" })));
    expect(app.$$(".pm-outline__item").map((b) => [b.className, b.textContent])).toEqual([
      ["pm-outline__item lvl-1", "Intro"],
      ["pm-outline__item lvl-2", "Math x2 head"],
    ]);
    // Screen readers still find the label.
    expect(app.$(".pm-doc section h2.pm-visually-hidden")?.textContent).toBe("Footnotes");
  });
});
