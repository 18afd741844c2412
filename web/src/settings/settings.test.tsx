import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { mountApp } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

async function openSettings() {
  const app = (mounted = await mountApp(new FixtureHost()));
  await app.click(app.$(".pm-nav__settings"));
  return app;
}

const choose = async (select: HTMLSelectElement, value: string) => {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
};

describe("settings dialog", () => {
  it("offers the display rows and applies a choice at once", async () => {
    const app = await openSettings();
    const dialog = app.$(".pm-modal")!;
    expect(dialog.getAttribute("aria-label")).toBe("Settings");
    expect(app.$$(".pm-settings__heading").map((h) => h.textContent)).toEqual(["Display", "AI review · coming next phase"]);
    expect(app.$$(".pm-settings__label").map((l) => l.textContent)).toEqual([
      "Max graphic width",
      "Reading font",
      "UI scaleenlarges the whole interface — nav, toolbar, menus",
    ]);
    expect(app.$(".pm-settings__hint")?.textContent).toBe(
      "UI scale enlarges the whole interface for readability; the toolbar zoom (Ctrl/Cmd +/− or Ctrl+wheel) scales just the document on top of it. Theme is the toolbar toggle.",
    );
    const [media, font, scale] = app.$$<HTMLSelectElement>(".pm-settings__row select");
    await choose(media, "1200");
    await choose(font, "serif");
    await choose(scale, "1.75");
    expect(app.store.get()).toMatchObject({ mediaMax: 1200, readingFont: "serif", uiScale: 1.75 });
    expect(document.documentElement.style.getPropertyValue("--media-max-fixed")).toBe("1200px");
  });

  it.each([
    ["the close button", (app: NonNullable<typeof mounted>) => app.click(app.$('[aria-label="Close settings"]'))],
    ["Escape", async () => act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })))],
    ["a press on the scrim", (app: NonNullable<typeof mounted>) => app.click(app.$(".pm-modal"))],
  ])("closes on %s, not on a press inside the card", async (_, close) => {
    const app = await openSettings();
    await app.click(app.$(".pm-modal__card"));
    expect(app.$(".pm-modal")).not.toBeNull();
    await close(app);
    expect(app.$(".pm-modal")).toBeNull();
  });

  it("keeps the focus where the user left it while choices change, and gives it back to the opener on closing", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    const opener = app.$<HTMLButtonElement>(".pm-nav__settings")!;
    opener.focus();
    await app.click(opener);
    const [media, , scale] = app.$$<HTMLSelectElement>(".pm-settings__row select");
    expect(document.activeElement).toBe(media);
    scale.focus();
    await choose(scale, "1.5");
    await choose(scale, "2");
    expect(document.activeElement).toBe(scale);
    await act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(app.$(".pm-modal")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

describe("modal focus", () => {
  const tab = (shiftKey = false) =>
    act(async () => {
      (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true }));
    });

  it("keeps Tab and Shift+Tab inside the dialog, brings a stray focus back, and hands it back on closing", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    const opener = app.$<HTMLButtonElement>(".pm-nav__settings")!;
    opener.focus();
    await app.click(opener);
    const card = app.$(".pm-modal__card")!;
    const stops = [card.querySelector("button")!, ...Array.from(card.querySelectorAll("select"))];
    const [first, last] = [stops[0], stops[stops.length - 1]];
    last.focus();
    await tab();
    expect(document.activeElement).toBe(first);
    await tab(true);
    expect(document.activeElement).toBe(last);
    // Between the two ends the engine moves the focus itself.
    first.focus();
    await tab();
    expect(document.activeElement).toBe(first);
    await act(async () => app.$<HTMLButtonElement>('[aria-label="Toggle file sidebar"]')!.focus());
    expect(card.contains(document.activeElement)).toBe(true);
    await act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(app.$(".pm-modal")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
