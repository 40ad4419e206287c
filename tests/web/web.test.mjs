// The browser build in a real browser: Debian's Chromium, headless with software WebGL 2. Each
// test starts its own static server on loopback and its own browser, and stops both. Every
// press, drag and release of the game is a DevTools touch event.
//   node --test tests/web/     (after scripts/web; QUORBIT_WEB_DIR names another out/web)
import assert from "node:assert/strict";
import { rmSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { launch, phonePage } from "./browser.mjs";
import { serve } from "./static_server.mjs";
import { TouchPlayer, frames } from "./touch_player.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const outWeb = process.env.QUORBIT_WEB_DIR || resolve(here, "../../out/web");
const TIMEOUT = 600000;

// A server and a browser for one test, both stopped at its end whatever happens.
async function withBrowser(fn, { profile = null, port = 0 } = {}) {
  const server = await serve(outWeb, port);
  const run = await launch({ profile });
  try {
    return await fn({ server, ...run });
  } finally {
    await run.close();
    await server.close();
  }
}

async function openGame(browser, url, options) {
  const page = await phonePage(browser, options);
  await page.goto(url);
  const player = await TouchPlayer.on(page);
  await player.until((q) => q.scene === "MainMenu", "the main menu after the splash");
  return { page, player };
}

// The first run's name dialog: the name typed into the page's text field, confirmed by a tap.
async function enterName(page, player, name) {
  await player.until((q) => q.fields.some((f) => f.name === "NameInput" && f.focused), "the name entry");
  await page.waitForFunction(() => document.activeElement === document.getElementById("text"));
  await page.keyboard.type(name);
  await player.until((q) => q.fields.some((f) => f.name === "NameInput" && f.text === name), "the typed name");
  await player.tapButton("NameSubmit");
}

async function playLevel(player) {
  await player.tapButton("ButtonPlayOffline");
  await player.until((q) => q.scene === "GameplayOffline", "the level");
  return player.winLevel();
}

test("splash, menu, a typed name and level 1 won by touch alone; a reload keeps it", { timeout: TIMEOUT }, () =>
  withBrowser(async ({ browser, server }) => {
    const { page, player } = await openGame(browser, server.url);
    await enterName(page, player, "Ada");
    const won = await playLevel(player);
    assert.equal(won.level, 1, "level 1 is won and the ladder moved on");
    await page.reload();
    const again = await player.until((q) => q.scene === "MainMenu", "the menu after the reload");
    assert.equal(again.level, 1, "the won level survives a reload");
    assert.ok(!again.fields.some((f) => f.name === "NameInput"), "the name is kept too");
  }));

test("a browser killed in the middle of a level keeps every won level", { timeout: TIMEOUT }, async () => {
  const profile = mkdtempSync(join(tmpdir(), "quorbit-profile-"));
  try {
    // The store belongs to the page's origin: the second browser finds the game at the same one.
    let port = 0;
    await withBrowser(async ({ browser, server }) => {
      const { player } = await openGame(browser, server.url);
      port = server.port;
      await player.tapButton("NameCancel");
      assert.equal((await playLevel(player)).level, 1);
      // The next level starts; the browser dies in the middle of it.
      await player.tapButton("NextLevelButton");
      await player.until((q) => q.match && q.match.status === "Playing" && q.level === 1, "the next level");
      browser.process().kill("SIGKILL");
      await new Promise((r) => (browser.process().exitCode !== null ? r() : browser.process().once("exit", r)));
    }, { profile });
    await withBrowser(async ({ browser, server }) => {
      const { player } = await openGame(browser, server.url);
      const q = await player.query();
      assert.equal(q.level, 1, "the level won before the kill is still won");
    }, { profile, port });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
});

test("after one visit the game starts and wins level 1 with the server gone", { timeout: TIMEOUT }, async () => {
  const server = await serve(outWeb);
  const { browser, close } = await launch();
  try {
    const first = await phonePage(browser);
    await first.goto(server.url);
    await first.waitForFunction(() => window.quorbit && window.quorbit.offlineReady, { timeout: 120000 });
    await first.close();
    await server.close();
    const { page, player } = await openGame(browser, server.url);
    await enterName(page, player, "Offline");
    assert.equal((await playLevel(player)).level, 1);
  } finally {
    await close();
    await server.close().catch(() => {});
  }
});

test("a second finger during a drag changes nothing", { timeout: TIMEOUT }, () =>
  withBrowser(async ({ browser, server }) => {
    const { page, player } = await openGame(browser, server.url);
    await player.tapButton("NameCancel");
    await player.tapButton("ButtonPlayOffline");
    await player.until((q) => q.match && q.match.status === "Playing" && q.match.table &&
                              q.match.items.some((i) => i.visible), "a level with a visible item");
    await frames(page, 90);  // the pour settles, so a press catches what it aims at
    const heldKey = async () => ((await player.query()).match.items.find((i) => i.held) || {}).key;
    let first = null, checked = false;
    for (let attempt = 0; attempt < 10 && !checked; ++attempt) {
      const q = await player.query();
      const item = q.match.items.find((i) => i.visible && !i.withSide);
      const other = { x: q.canvas.left + q.canvas.width * 0.5, y: q.canvas.top + q.canvas.height * 0.15, finger: 1 };
      const held = await player.drag(item, q.match.table, {
        during: async (step, at) => {
          if (step === 1) first = await heldKey();
          if (step !== 2) return;
          // The second finger lands elsewhere, moves and lifts while the first still drags.
          await player.touch("touchStart", [{ ...at, finger: 0 }, other]);
          await frames(page, 2);
          await player.touch("touchMove", [{ ...at, finger: 0 }, { ...other, x: other.x + 60, y: other.y + 80 }]);
          await frames(page, 2);
          assert.equal(await heldKey(), first, "still the first finger's item, and only it");
          // A touch event lists the fingers still down: the second one is gone from it.
          await player.touch("touchMove", [{ ...at, finger: 0 }]);
          await frames(page, 2);
          assert.equal(await heldKey(), first, "lifting the second finger drops nothing");
          checked = true;
        },
      });
      if (!held) await frames(page, 10);
    }
    assert.ok(checked, "a drag ran with the second finger");
    await player.until((q) => q.match.items.some((i) => i.key === first && i.inSlot), "the first finger's item in its slot");
  }));
