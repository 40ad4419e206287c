// Real child processes for the cross-play tests: the room server (quorbit-server), redis-server on
// a unix socket in a scratch directory, and the desktop game headless with its built-in player.
// Each is stopped by the test that started it, whatever happens.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const BUILD_DIR = process.env.QUORBIT_BUILD_DIR || resolve(here, "../../build");
export const REDIS = process.env.QUORBIT_REDIS || "/usr/bin/redis-server";

/// True when the desktop build's programs are there (the browser tests may run without them).
export function havePrograms() {
  return existsSync(join(BUILD_DIR, "quorbit")) && existsSync(join(BUILD_DIR, "quorbit-server"));
}

/// A scratch directory, removed by `remove()`.
export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), "quorbit-crossplay-"));
  return { dir, file: (name) => join(dir, name), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The children still running: killed if this test process ends first (a failed or timed-out
// run leaves nothing behind).
const live = new Set();
process.on("exit", () => { for (const c of live) c.proc.kill("SIGKILL"); });
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(signal, () => process.exit(1));

/// One child process whose output is kept in memory; `waitFor(re)` resolves on the first
/// output line matching it (or rejects when the process ends first).
export class Child {
  constructor(name, program, args) {
    this.name = name;
    this.out = "";
    this.err = "";
    this.exit = null;
    this.waiters = [];
    this.proc = spawn(program, args, { stdio: ["ignore", "pipe", "pipe"] });
    live.add(this);
    this.exited = new Promise((done) => this.proc.on("exit", (code, signal) => {
      live.delete(this);
      this.exit = { code, signal };
      this.check();
      done(this.exit);
    }));
    this.proc.on("error", (e) => { this.err += String(e) + "\n"; });
    this.proc.stdout.on("data", (d) => { this.out += d; this.check(); });
    this.proc.stderr.on("data", (d) => { this.err += d; this.check(); });
  }

  check() {
    const text = this.out + this.err;
    this.waiters = this.waiters.filter((w) => {
      const m = text.match(w.re);
      if (m) w.resolve(m);
      else if (this.exit) w.reject(new Error(`${this.name} ended (${JSON.stringify(this.exit)}) before ${w.re}:\n${this.err}`));
      else return true;
      return false;
    });
  }

  /// The first match of `re` in what the process wrote (stdout, then stderr); rejects when the
  /// process ends first, or after `seconds` (a bound for a broken run, not a speed goal).
  waitFor(re, seconds = 300) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${this.name}: no ${re} within ${seconds} s:\n${this.err}`)), seconds * 1000);
      const done = (f) => (v) => { clearTimeout(timer); f(v); };
      this.waiters.push({ re, resolve: done(resolve), reject: done(reject) });
      this.check();
    });
  }

  /// Stops the process (SIGTERM, then SIGKILL if it does not end); its exit.
  async stop(graceMs = 30000) {
    if (!this.exit) {
      this.proc.kill("SIGTERM");
      const timer = setTimeout(() => { if (!this.exit) this.proc.kill("SIGKILL"); }, graceMs);
      await this.exited;
      clearTimeout(timer);
    }
    return this.exit;
  }
}

/// redis-server on a unix socket of `dir`, no TCP, nothing saved.
export async function startRedis(dir) {
  const socket = join(dir, "redis.sock");
  const redis = new Child("redis-server", REDIS, ["--port", "0", "--unixsocket", socket, "--unixsocketperm", "700",
                                                 "--save", "", "--appendonly", "no", "--dir", dir]);
  await redis.waitFor(/ready to accept connections/i);
  return { redis, socket };
}

/// quorbit-server with both doors on loopback; `args` picks the role. Resolves once it listens:
/// { server, port, wsPort }.
export async function startServer(name, args = []) {
  const server = new Child(name, join(BUILD_DIR, "quorbit-server"),
                           ["--port", "0", "--ws-port", "any", "--log-level", "warn", ...args]);
  const ws = await server.waitFor(/listening-ws \S+ (\d+)/);
  const udp = await server.waitFor(/listening \S+ (\d+)/);
  return { server, port: Number(udp[1]), wsPort: Number(ws[1]) };
}

/// The desktop game, headless, its built-in player on the online match through `address`.
export function startDesktopPlayer(dir, address) {
  return new Child("quorbit", join(BUILD_DIR, "quorbit"),
                   ["--headless", "--autoplay", "--autoplay-hints", "--scene", "GameplayOnline", "--server", address,
                    "--seconds", "400", "--report", join(dir, "desktop.json"), "--prefs", join(dir, "desktop.prefs")]);
}

/// The desktop game's report once it has ended.
export function desktopReport(dir) {
  return JSON.parse(readFileSync(join(dir, "desktop.json"), "utf8"));
}
