// Pictures of the browser build on a common phone (390 x 844 CSS pixels at pixel ratio 3), in
// portrait and landscape, during level 1: docs/web-portrait.png and docs/web-landscape.png.
//   node tests/web/screenshots.mjs     (after scripts/web)
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { launch, phonePage } from "./browser.mjs";
import { serve } from "./static_server.mjs";
import { TouchPlayer, frames } from "./touch_player.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const server = await serve(process.env.QUORBIT_WEB_DIR || resolve(root, "out/web"));
const { browser, close } = await launch();
try {
  for (const landscape of [false, true]) {
    const page = await phonePage(browser, { landscape });
    await page.goto(server.url + "?dpr=3&nosw");
    const player = await TouchPlayer.on(page);
    await player.until((q) => q.scene === "MainMenu", "the menu");
    // The pictures show the page at its full ratio and quality, however slow this machine draws.
    await page.evaluate(() => window.quorbit.setFrameBudgetMs(1e9));
    if ((await player.query()).fields.some((f) => f.name === "NameInput")) await player.tapButton("NameCancel");
    await player.tapButton("ButtonPlayOffline");
    const q = await player.until((q) => q.match && q.match.status === "Playing" && q.match.table, "the level");
    await frames(page, 120);  // the pour settles
    // One item on its way to the table, as a finger holds it.
    const item = (await player.query()).match.items.find((i) => i.visible);
    await player.touch("touchStart", [{ x: item.x, y: item.y }]);
    await frames(page, 2);
    const at = { x: (item.x + q.match.table.x) / 2, y: (item.y + q.match.table.y) / 2 };
    await player.touch("touchMove", [at]);
    await frames(page, 20);
    const path = resolve(root, "docs", landscape ? "web-landscape.png" : "web-portrait.png");
    await page.screenshot({ path });
    await player.touch("touchEnd", []);
    console.log("wrote " + path);
    await page.close();
  }
} finally {
  await close();
  await server.close();
}
