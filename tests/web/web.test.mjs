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
async function withBrowser(fn, { profile = null } = {}) {
  const server = await serve(outWeb);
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
    let url;
    await withBrowser(async ({ browser, server }) => {
      const { page, player } = await openGame(browser, server.url);
      url = server.url;
      await player.tapButton("NameCancel");
      assert.equal((await playLevel(player)).level, 1);
      // The next level starts; the browser dies in the middle of it.
      await player.tapButton("ButtonPlayOffline").catch(() => {});
      await player.until((q) => q.match && q.match.status === "Playing", "the next level");
      browser.process().kill("SIGKILL");
      await new Promise((r) => browser.process().once("exit", r)).catch(() => {});
      void page;
    }, { profile });
    await withBrowser(async ({ browser, server }) => {
      void url;
      const { player } = await openGame(browser, server.url);
      const q = await player.query();
      assert.equal(q.level, 1, "the level won before the kill is still won");
    }, { profile });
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
    let q = await player.until((q) => q.match && q.match.status === "Playing" && q.match.table &&
                                       q.match.items.some((i) => i.visible), "a level with a visible item");
    const item = q.match.items.find((i) => i.visible);
    const other = { x: q.canvas.left + q.canvas.width * 0.5, y: q.canvas.top + q.canvas.height * 0.15, finger: 1 };
    let checked = false;
    const grabbed = await player.drag(item, q.match.table, {
      during: async (step, first) => {
        if (step === 2) {
          // The second finger lands elsewhere, moves and lifts while the first still drags.
          await player.touch("touchStart", [{ ...first, finger: 0 }, other]);
          await frames(page, 2);
          await player.touch("touchMove", [{ ...first, finger: 0 }, { ...other, x: other.x + 60, y: other.y + 80 }]);
          await frames(page, 2);
          const held = (await player.query()).match.items.filter((i) => i.held);
          assert.equal(held.length, 1, "one item is held");
          assert.equal(held[0].key, item.key, "still the first finger's item");
          await player.touch("touchEnd", [{ ...first, finger: 0 }]);
          await frames(page, 2);
          const still = (await player.query()).match.items.filter((i) => i.held);
          assert.equal(still.length, 1, "lifting the second finger drops nothing");
          assert.equal(still[0].key, item.key);
          checked = true;
        }
      },
    });
    assert.ok(grabbed && checked, "the drag ran with the second finger");
    q = await player.until((q) => q.match.items.some((i) => i.key === item.key && i.inSlot) || q.match.slot1 === item.id,
                           "the first finger's item on the table");
  }));
