// The phone's keyboard from the first tap on the name field: some phones open it only for a focus
// given inside the touch's own event, so the page focuses its input there, before the game has
// seen the tap (and afresh when an earlier focus came from outside a touch).
import assert from "node:assert/strict";
import { dirname, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { launch, phonePage } from "./browser.mjs";
import { serve } from "./static_server.mjs";
import { TouchPlayer } from "./touch_player.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const outWeb = process.env.QUORBIT_WEB_DIR || resolve(here, "../../out/web");

test("a tap on the name field focuses the input inside the tap, and the typed name is taken", { timeout: 600000 }, async () => {
  const server = await serve(outWeb);
  const { browser, close } = await launch();
  try {
    const page = await phonePage(browser);
    await page.goto(server.url);
    const player = await TouchPlayer.on(page);
    const q = await player.until((q) => q.fields.some((f) => f.name === "NameInput" && f.focused), "the name entry");
    const field = q.fields.find((f) => f.name === "NameInput");
    await player.tap({ x: field.x, y: field.y + 44 });  // beside the field, on the dialog: it lets go
    await player.until((q) => q.fields.some((f) => f.name === "NameInput" && !f.focused), "the field let go");
    const inputFocused = () => page.evaluate(() => document.activeElement === document.getElementById("text"));
    await page.waitForFunction(() => document.activeElement !== document.getElementById("text"));
    const fromTouch = await page.evaluate(() => window.quorbit.keyboardFromTouch);
    await player.touch("touchStart", [field]);
    await player.touch("touchEnd", []);
    assert.ok(await inputFocused(), "the input has the focus as the tap ends");
    assert.equal(await page.evaluate(() => window.quorbit.keyboardFromTouch), fromTouch + 1, "given inside the tap's event");
    await player.until((q) => q.fields.some((f) => f.name === "NameInput" && f.focused), "the field focused by the tap");
    await page.keyboard.type("Ada");
    await player.until((q) => q.fields.some((f) => f.name === "NameInput" && f.text === "Ada"), "the typed name");
  } finally {
    await close();
    await server.close();
  }
});
