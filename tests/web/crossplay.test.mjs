// A browser player and a desktop player in one online match: the page in headless Chromium over
// the server's WebSocket door, the desktop game (headless, its built-in player) over the UDP
// door, both real child processes of a real room server. They meet by random matchmaking, play
// the match to its end, and agree on the scores, the winner, the ratings and the destroyed ids;
// either side is the room's master (the first in the room); on one server and in split roles
// (a master and a game server process on a redis-server of the test's own).
import assert from "node:assert/strict";
import { test } from "node:test";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { launch, phonePage } from "./browser.mjs";
import { desktopReport, havePrograms, scratch, startDesktopPlayer, startRedis, startServer } from "./processes.mjs";
import { serve } from "./static_server.mjs";
import { TouchPlayer, frames } from "./touch_player.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const outWeb = process.env.QUORBIT_WEB_DIR || resolve(here, "../../out/web");
const TIMEOUT = 900000;
const skip = havePrograms() ? false : "the desktop build's quorbit and quorbit-server are not there";

// The page, with its console kept: the room service's lines ("net: joined room ...") are the
// events the test waits on, as it waits on the desktop's log.
async function openPage(browser, url) {
  const page = await phonePage(browser);
  const log = { text: "", waiters: [] };
  page.on("console", (m) => {
    log.text += m.text() + "\n";
    log.waiters = log.waiters.filter((w) => (log.text.match(w.re) ? (w.resolve(), false) : true));
  });
  // A bound for a broken run only: the events themselves are what the test waits for.
  log.waitFor = (re, seconds = 300) => new Promise((resolve, reject) => {
    if (log.text.match(re)) return resolve();
    const timer = setTimeout(() => reject(new Error(`the page never said ${re}:\n${log.text}`)), seconds * 1000);
    log.waiters.push({ re, resolve: () => { clearTimeout(timer); resolve(); } });
  });
  await page.goto(url);
  const player = await TouchPlayer.on(page);
  await player.until((q) => q.scene === "MainMenu", "the main menu after the splash");
  // The first visit asks for a name; the player keeps the one it is given.
  const q = await player.query();
  if (q.buttons.some((b) => b.name === "NameCancel")) await player.tapButton("NameCancel");
  return { page, player, log };
}

// The page's report in the desktop report's fields.
const pageReport = (page) => page.evaluate(() => window.quorbit.report());

// "online match: player1 N - player2 M", the desktop's last.
function lastScores(text) {
  const all = [...text.matchAll(/online match: player1 (\d+) - player2 (\d+)/g)];
  return all.length ? [Number(all.at(-1)[1]), Number(all.at(-1)[2])] : null;
}

// One match: the master side looks for a room first and is in it before the other looks.
async function playCrossMatch({ browserFirst, serverUrl, desktopAddress, browser, dir, note }) {
  const { page, player, log } = await openPage(browser, serverUrl);
  let desktop = null;
  try {
    const joined = /net: joined room/;
    if (browserFirst) {
      await player.tapButton("ButtonPlayOnline");
      await log.waitFor(joined);
      desktop = startDesktopPlayer(dir, desktopAddress);
    } else {
      desktop = startDesktopPlayer(dir, desktopAddress);
      await desktop.waitFor(joined);
      await player.tapButton("ButtonPlayOnline");
    }
    await desktop.waitFor(/online match: playing/);
    // The page shows its ping as the desktop does.
    await player.until((q) => /^PING: \d+$/.test(q.texts.PingText || ""), "the ping on screen");
    const end = await player.playMatch();
    assert.equal(end.scene, "GameplayOnline");
    await desktop.waitFor(/online match: (won|lost)/);
    // Both stay on their result screens until the last score has reached both.
    let web = null;
    await player.until((q) => q.match && q.match.status === "End", "the page's result");
    for (let i = 0; ; ++i) {
      web = await pageReport(page);
      const d = lastScores(desktop.out);
      if (d && d[0] === web.scorePlayer1 && d[1] === web.scorePlayer2) break;
      assert.ok(i < 600, `the scores agree: desktop ${d}, page ${web.scorePlayer1}-${web.scorePlayer2}`);
      await frames(page, 5);
    }
    const exit = await desktop.stop();
    assert.equal(exit.code, 0, desktop.err);
    desktop = null;
    const desk = desktopReport(dir);
    const master = browserFirst ? "the page" : "the desktop";
    for (const [side, r] of [["page", web], ["desktop", desk]]) {
      assert.equal(r.statusGame, "End", `${side}'s match ended (${master} the master)`);
      assert.equal(r.scene, "GameplayOnline");
    }
    assert.notEqual(web.isWin, desk.isWin, "one winner");
    const [winner, loser] = web.isWin ? [web, desk] : [desk, web];
    assert.equal(winner.prefs.Elo, 1015);
    assert.equal(loser.prefs.Elo, 992);
    assert.equal(web.scorePlayer1, desk.scorePlayer1);
    assert.equal(web.scorePlayer2, desk.scorePlayer2);
    assert.ok(Math.max(web.scorePlayer1, web.scorePlayer2) > 25);
    assert.notEqual(web.mainPlayer, desk.mainPlayer, "each plays its own side");
    assert.deepEqual(web.listIDDestroy, desk.listIDDestroy);
    assert.ok(web.listIDDestroy.length > 0);
    // The page played too: its side scored pairs of its own.
    assert.ok(web.mainPlayer === "player1" ? web.scorePlayer1 > 0 : web.scorePlayer2 > 0, "the page scored");
    note(`page ${web.mainPlayer} (${web.isWin ? "won" : "lost"}, Elo ${web.prefs.Elo}), desktop ${desk.mainPlayer} ` +
         `(Elo ${desk.prefs.Elo}); ${web.scorePlayer1}-${web.scorePlayer2}; ${web.listIDDestroy.length} ids destroyed`);
  } finally {
    if (desktop) await desktop.stop();
    await page.close();
  }
}

// What a test starts (a scratch directory, the page's static server, a browser and the child
// processes it pushes on `started`), all stopped at its end whatever happens.
async function withRig(fn) {
  const dir = scratch();
  const web = await serve(outWeb);
  const run = await launch();
  const started = [];
  try {
    return await fn({ dir, web, browser: run.browser, started });
  } catch (e) {
    // What each process said, for the reader of a failure.
    for (const child of started) e.message += `\n--- ${child.name}:\n${(child.out + child.err).slice(-4000)}`;
    throw e;
  } finally {
    for (const child of started.reverse()) await child.stop();
    await run.close();
    await web.close();
    dir.remove();
  }
}

// Where the players go in. One room server (role all): the page on its WebSocket door, the
// desktop on its UDP door. Split roles: a master for matchmaking and a game server for the rooms
// on a Redis of the test's own (a unix socket); each player reaches the master through its door
// and is seated on the game server through the same kind of door.
const topologies = [
  { name: "on one server", start: async (started) => {
    const all = await startServer("quorbit-server");
    started.push(all.server);
    return all;
  } },
  { name: "in split roles", start: async (started, dir) => {
    const { redis, socket } = await startRedis(dir);
    started.push(redis);
    const directory = ["--directory", `unix:${socket}`];
    const game = await startServer("game server", ["--role", "game", ...directory, "--public-address", "127.0.0.1"]);
    started.push(game.server);
    const master = await startServer("master", ["--role", "master", ...directory]);
    started.push(master.server);
    return master;
  } },
];

for (const topology of topologies)
  for (const browserFirst of [true, false])
    test(`a page and a desktop game play a whole match ${topology.name}, ${browserFirst ? "the page" : "the desktop"} the room's master`,
         { timeout: TIMEOUT, skip }, (t) => withRig(async ({ dir, web, browser, started }) => {
      const entry = await topology.start(started, dir.dir);
      await playCrossMatch({ browserFirst, browser, dir: dir.dir,
                             serverUrl: `${web.url}?nosw&server=ws://127.0.0.1:${entry.wsPort}`,
                             desktopAddress: `127.0.0.1:${entry.port}`, note: (line) => t.diagnostic(line) });
    }));

// The page's server goes while it waits alone in its room, politely (SIGTERM: the server's
// goodbye carries its close code) or not (SIGKILL: the connection just ends). The page says why,
// searches again with growing pauses while nothing listens, and once a server is back on the
// same door it finds the next player there.
test("a page whose server goes away while it waits searches again and meets the next player", { timeout: TIMEOUT, skip },
     () => withRig(async ({ dir, web, browser, started }) => {
  const ways = [{ signal: "SIGTERM", cause: "DisconnectByServerLogic" }, { signal: "SIGKILL", cause: "ServerTimeout" }];
  for (const way of ways) {
    const first = await startServer(`server before ${way.signal}`);
    started.push(first.server);
    const { page, player, log } = await openPage(browser, `${web.url}?nosw&server=ws://127.0.0.1:${first.wsPort}`);
    await player.tapButton("ButtonPlayOnline");
    await log.waitFor(/room service: now in a room/);
    first.server.proc.kill(way.signal);
    await first.server.exited;
    await log.waitFor(new RegExp(`the service was lost while searching \\(${way.cause}\\)`));
    await player.until((q) => /RETRYING IN \d+ S/.test(q.texts.StatusNetworkText || ""), "the retry on screen");
    // Nothing listens: attempts fail and the pauses grow.
    await log.waitFor(/searching again in \d+ s \(attempt 4\)/);
    const pauses = [...log.text.matchAll(/searching again in (\d+) s/g)].map((m) => Number(m[1]));
    assert.ok(pauses.at(-1) > pauses[0], `growing pauses: ${pauses}`);
    const again = await startServer(`server after ${way.signal}`, ["--ws-port", String(first.wsPort)]);
    started.push(again.server);
    const desktop = startDesktopPlayer(dir.dir, `127.0.0.1:${again.port}`);
    started.push(desktop);
    await desktop.waitFor(/online match: playing/);
    await player.until((q) => q.scene === "GameplayOnline" && q.match && q.match.status === "Playing", "the page's match");
    await page.close();
    await desktop.stop();
    await again.server.stop();
  }
}));
