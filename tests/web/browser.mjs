// Debian's Chromium, headless with software WebGL 2, driven through puppeteer-core (which never
// downloads a browser of its own). Each test starts its own browser with a fresh profile and
// stops it, and its own static server (static_server.mjs).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

export const CHROMIUM = process.env.QUORBIT_CHROMIUM || "/usr/bin/chromium";

/// Starts Chromium; `profile` keeps a user-data directory across launches (else a fresh one).
export async function launch({ profile = null } = {}) {
  const dir = profile || mkdtempSync(join(tmpdir(), "quorbit-chromium-"));
  const args = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
    "--no-default-browser-check", "--disable-features=Translate,MediaRouter", "--mute-audio",
    "--autoplay-policy=no-user-gesture-required", `--user-data-dir=${dir}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, args, headless: true, pipe: true,
                                          protocolTimeout: 240000, userDataDir: dir });
  const close = async () => {
    try { await browser.close(); } catch (_) { browser.process()?.kill("SIGKILL"); }
    if (!profile) rmSync(dir, { recursive: true, force: true });
  };
  return { browser, close, profile: dir };
}

/// A page the size of a common phone (390 x 844 CSS pixels at ratio 3) that reports touches.
export async function phonePage(browser, { landscape = false, ratio = 3 } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: landscape ? 844 : 390, height: landscape ? 390 : 844, deviceScaleFactor: ratio,
                           isMobile: true, hasTouch: true, isLandscape: landscape });
  page.on("console", (m) => { if (process.env.QUORBIT_WEB_TRACE) console.log("page:", m.text()); });
  page.on("pageerror", (e) => console.log("page error:", e.message));
  return page;
}

/// Waits until `predicate(state)` holds for the page's query (polled per animation frame).
export async function waitFor(page, fn, arg, timeout = 120000) {
  return page.waitForFunction(fn, { timeout, polling: "raf" }, arg);
}
