// The main window's placement survives a restart: saved when it is asked to
// close, restored at start (size, then position when still on a screen).
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { launchReader, makeHome, removeHome } from "./harness.mjs";

const stateFile = (home) => join(home, ".config", "org.parchlet.parchlet-markdown", "window-state.json");

function saveState(home, geom) {
  mkdirSync(join(home, ".config", "org.parchlet.parchlet-markdown"), { recursive: true });
  writeFileSync(stateFile(home), JSON.stringify(geom));
}

const placement = (reader) =>
  reader.waitFor(() => document.readyState === "complete" && [window.screenX, window.screenY, window.innerWidth, window.innerHeight], {
    what: "the window",
  });

test("saved geometry is restored, and saved again on close", async () => {
  const home = makeHome();
  try {
    saveState(home, { x: 200, y: 100, width: 1000, height: 700, maximized: false });
    let reader = await launchReader({ home });
    assert.deepEqual(await placement(reader), [200, 100, 1000, 700]);
    await reader.screenshot("window-state-restored");
    await reader.close();
    assert.deepEqual(JSON.parse(readFileSync(stateFile(home), "utf8")), {
      x: 200,
      y: 100,
      width: 1000,
      height: 700,
      maximized: false,
    });
    assert.match(readFileSync(stateFile(home), "utf8"), /^\{\n {2}"x": 200,\n {2}"y": 100,\n/);

    // A rectangle that no longer overlaps a screen enough is sized, then centred.
    saveState(home, { x: 1920 - 79, y: 100, width: 800, height: 600, maximized: false });
    reader = await launchReader({ home });
    assert.deepEqual(await placement(reader), [(1920 - 800) / 2, (1080 - 600) / 2, 800, 600]);
    await reader.close();

    // A damaged file never stops the start: centred at the configured size.
    writeFileSync(stateFile(home), "{ damaged");
    reader = await launchReader({ home });
    assert.deepEqual(await placement(reader), [320, 110, 1280, 860]);
    await reader.close();
  } finally {
    removeHome(home);
  }
});
