// The qualities in the browser: a level at HIGH and ULTRA is drawn multisampled (WebGL 2 has no
// multisampled textures; the renderer resolves into the ones the effects read), and the frame
// budget steps the ladder down, past the quality's parts to the canvas's pixel ratio, when
// every frame is over budget, and back up when every frame has room. The budget is set by the
// page's test knob (a frame's cost on this machine is whatever the load makes it); the quality
// is picked by touch in the settings, as a player picks it.
import assert from "node:assert/strict";
import { dirname, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { launch, phonePage } from "./browser.mjs";
import { serve } from "./static_server.mjs";
import { TouchPlayer, frames } from "./touch_player.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const outWeb = process.env.QUORBIT_WEB_DIR || resolve(here, "../../out/web");
const TIMEOUT = 600000;

// A fresh visit (its own storage) at `quality`, picked in the settings, and a level started.
async function levelAt(browser, url, quality) {
  const context = await browser.createBrowserContext();
  const page = await phonePage(context, { ratio: 2 });
  // A small phone: a quarter of the pixels of the others, so a loaded machine still draws a few
  // frames a second at ULTRA and the ladder's steps (a few hundred frames) fit inside the level.
  await page.setViewport({ width: 240, height: 480, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await page.goto(url);
  const player = await TouchPlayer.on(page);
  await player.until((q) => q.scene === "MainMenu", "the main menu");
  await page.evaluate(() => window.quorbit.setFrameBudgetMs(1e9));  // no frame is ever over budget
  await player.tapButton("NameCancel");
  await player.tapButton("ButtonSetting");
  await player.tapButton("Quality" + quality);
  await player.tapButton("PanelSettingClose");
  await player.tapButton("ButtonPlayOffline");
  await player.until((q) => q.match && q.match.status === "Playing", "the level");
  return { context, page, player };
}

test("a level at HIGH and ULTRA is drawn multisampled, with its effects", { timeout: TIMEOUT }, async () => {
  const server = await serve(outWeb);
  const { browser, close } = await launch();
  try {
    for (const [quality, samples] of [["HIGH", 2], ["ULTRA", 4]]) {
      const { context, player } = await levelAt(browser, server.url, quality);
      const q = await player.until((q) => q.graphics.samples > 0 && q.graphics.post, `${quality} drawn multisampled`);
      assert.equal(q.graphics.samples, samples, `${quality}: samples in use`);
      assert.equal(q.graphics.post, true, `${quality}: the effects run`);
      assert.equal(q.graphics.dropped, 0, `${quality}: nothing left out`);
      await context.close();
    }
  } finally {
    await close();
    await server.close();
  }
});

// Holds an item by touch and keeps moving it, so every frame draws the scene anew (a still
// scene costs nothing and is shown at the full quality), until `done(query)` holds.
async function stirUntil(page, player, done, what, maxFrames = 6000) {
  let q = await player.until((q) => q.match && q.match.items.some((i) => i.visible && !i.withSide), "an item to hold");
  const item = q.match.items.find((i) => i.visible && !i.withSide);
  await player.touch("touchStart", [item]);
  try {
    for (let f = 0; f < maxFrames; f += 2) {
      const t = f / 20;
      await player.touch("touchMove", [{ x: item.x + 40 * Math.cos(t), y: item.y - 60 + 40 * Math.sin(t) }]);
      await frames(page, 2);
      q = await player.query();
      if (done(q)) return q;
    }
  } finally {
    await player.touch("touchEnd", []);
  }
  throw new Error("timed out waiting for " + what + ": " + JSON.stringify(q.graphics));
}

test("frames over budget step down to pixel ratio 1, and room brings everything back", { timeout: TIMEOUT }, async () => {
  const server = await serve(outWeb);
  const { browser, close } = await launch();
  try {
    const { page, player } = await levelAt(browser, server.url, "ULTRA");
    const canvasRatio = () => page.evaluate(() => {
      const c = document.getElementById("canvas");
      return c.width / c.getBoundingClientRect().width;
    });
    const full = await player.until((q) => q.graphics.samples === 4, "ULTRA in use");
    assert.equal(full.graphics.asked, 3, "multisampling, effects and shadows to drop");
    assert.equal(full.graphics.pixelRatio, 2);
    assert.ok(Math.abs((await canvasRatio()) - 2) < 0.01, "the canvas at the page's cap");

    await page.evaluate(() => window.quorbit.setFrameBudgetMs(0.001));  // every frame over budget
    const low = await stirUntil(page, player, (q) => q.graphics.dropped === 3 && q.graphics.pixelRatio === 1,
                                "the ladder's bottom");
    assert.equal(low.graphics.samples, 0);
    assert.equal(low.graphics.post, false);
    assert.ok(Math.abs((await canvasRatio()) - 1) < 0.01, "the canvas at pixel ratio 1");
    // Never below the bottom: more slow frames change nothing.
    let frame = 0;
    await stirUntil(page, player, (q) => {
      assert.equal(q.graphics.pixelRatio, 1, "never below pixel ratio 1");
      return ++frame >= 30;
    }, "more slow frames");

    await page.evaluate(() => window.quorbit.setFrameBudgetMs(1e9));  // every frame with room
    const back = await stirUntil(page, player, (q) => q.graphics.dropped === 0 && q.graphics.pixelRatio === 2,
                                 "everything back");
    assert.equal(back.graphics.samples, 4);
    assert.equal(back.graphics.post, true);
    assert.ok(Math.abs((await canvasRatio()) - 2) < 0.01, "the canvas back at the cap");
  } finally {
    await close();
    await server.close();
  }
});
