// Plays the page by touch alone: every press, drag and release is a DevTools touch event
// (Input.dispatchTouchEvent); the page's read-only query only says where things are, as the
// desktop's built-in player reads the screen.

/// Resolves after the page has drawn `n` more animation frames.
export async function frames(page, n = 1) {
  await page.evaluate((k) => new Promise((resolve) => {
    const step = () => (--k <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), n);
}

export class TouchPlayer {
  constructor(page, cdp) { this.page = page; this.cdp = cdp; this.touches = 0; }

  static async on(page) { return new TouchPlayer(page, await page.createCDPSession()); }

  query() { return this.page.evaluate(() => (window.quorbit ? window.quorbit.query() : null)); }

  /// One DevTools touch event; `points` are the fingers down after it, each { x, y, finger }
  /// (finger 0 when not given).
  async touch(type, points) {
    this.touches++;
    await this.cdp.send("Input.dispatchTouchEvent", {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.finger ?? 0, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }

  /// Waits until `test(query)` holds, drawing frames meanwhile; the last query.
  async until(test, what, maxFrames = 3000) {
    for (let i = 0; i < maxFrames; ++i) {
      // While the page loads (or reloads) there is nothing to ask yet.
      const q = await this.query().catch(() => null);
      if (q && test(q)) return q;
      await frames(this.page, 2).catch(() => new Promise((r) => setTimeout(r, 50)));
    }
    throw new Error("timed out waiting for " + what);
  }

  async tap(point) {
    await this.touch("touchStart", [{ x: point.x, y: point.y }]);
    await frames(this.page, 2);
    await this.touch("touchEnd", []);
    await frames(this.page, 2);
  }

  async tapButton(name) {
    const q = await this.until((q) => q.buttons.some((b) => b.name === name && b.interactable), `button ${name}`);
    await this.tap(q.buttons.find((b) => b.name === name));
  }

  /// Presses at `from`, drags in steps (one a frame) to `to` and lifts there. `during(step, p)`
  /// runs after each step (a test's second finger). Returns the held item (null: the press
  /// caught nothing). `to` may be a function of the held item (where it should go). Over a
  /// table whose pair is still completing it waits before lifting, as a player would.
  async drag(from, to, { during = null, stepPixels = 70 } = {}) {
    await this.touch("touchStart", [{ x: from.x, y: from.y }]);
    let q0 = null, held = null;
    for (let f = 0; f < 3 && !held; ++f) {
      await frames(this.page, 1);
      q0 = await this.query();
      held = q0.match ? q0.match.items.find((i) => i.held) : null;
    }
    if (!held) {
      await this.touch("touchEnd", []);
      await frames(this.page, 2);
      return null;
    }
    const target = typeof to === "function" ? to(held, q0) : to;
    const steps = Math.max(3, Math.ceil(Math.hypot(target.x - from.x, target.y - from.y) / stepPixels));
    for (let s = 1; s <= steps; ++s) {
      const p = { x: from.x + ((target.x - from.x) * s) / steps, y: from.y + ((target.y - from.y) * s) / steps };
      await this.touch("touchMove", [p]);
      if (during) await during(s, p);
      await frames(this.page, 1);
    }
    for (let wait = 0; wait < 150; wait += 3) {
      const q = await this.query();
      if (!q.match || q.match.slot2 < 0) break;
      await frames(this.page, 3);
    }
    await frames(this.page, 1);
    if (process.env.QUORBIT_WEB_TRACE) {
      const q = await this.query();
      const h = q.match.items.find((i) => i.held);
      console.log(`  before lifting: held ${h ? h.id + " key " + h.key + " withSide " + h.withSide + " at " + (h.x|0) + "," + (h.y|0) : "nothing"}; pointer ${target.x|0},${target.y|0}; slot1 ${q.match.slot1}`);
    }
    await this.touch("touchEnd", []);
    await frames(this.page, 1);
    return held;
  }

  /// Plays the level on screen until its result shows; the result's query.
  async winLevel({ maxMoves = 400, useExtraTime = true } = {}) {
    let q = await this.until((q) => q.match && q.match.status === "Playing" && q.match.table, "the level to start");
    // The level's extra time, taken as a player takes it: a tap on its button.
    if (useExtraTime && q.buttons.some((b) => b.name === "ExtraTimeButton" && b.interactable)) await this.tapButton("ExtraTimeButton");
    const startLevel = q.level;
    for (let move = 0; move < maxMoves; ++move) {
      q = await this.query();
      if (!q.match) {  // the level loading afresh (a retry)
        await frames(this.page, 4);
        continue;
      }
      if (q.match.status === "End") {
        if (q.level > startLevel) return q;
        // Time ran out (a slow machine plays slowly): the rewarded video gives the level more
        // time, or the level starts again, each taken as a player takes it (a tap).
        const button = (name) => q.buttons.find((b) => b.name === name && b.interactable);
        const next = button("ContinueButton") || button("RetryButton") || button("NoThanksButton");
        if (!next) {
          await frames(this.page, 4);
          continue;
        }
        await this.tap(next);
        if (next.name !== "NoThanksButton")
          await this.until((q) => q.match && q.match.status === "Playing", "the level to go on", 1500).catch(() => {});
        continue;
      }
      await this.move(q, move);
    }
    throw new Error("the level did not end within " + maxMoves + " moves");
  }

  /// One move of a player on screen `q` (`move` counts them): the first slot's partner, or an
  /// item of a visible pair, to the table, anything else out of the way; then waits for it to land.
  async move(q, move) {
    const m = q.match;
    const free = m.items.filter((i) => !i.withSide && !i.held);
    const visible = free.filter((i) => i.visible);
    const aside = { x: q.canvas.left + q.canvas.width * (move % 2 ? 0.28 : 0.72), y: q.canvas.top + q.canvas.height * 0.3 };
    let pick;
    if (m.slot1 >= 0 && m.slot2 < 0) {
      // Only the first slot's partner will do; one lying under others is dug out from above.
      pick = visible.find((i) => i.id === m.slot1) || free.find((i) => i.id === m.slot1);
    } else {
      pick = visible.find((i) => visible.some((j) => j !== i && j.id === i.id)) || visible[0];
    }
    if (!pick) return frames(this.page, 4);
    // What the press holds goes to the table when it fits there, else out of the way.
    const held = await this.drag(pick, (h, now) => {
      const s1 = now.match.slot1, completing = now.match.slot2 >= 0;
      return completing || s1 < 0 || s1 === h.id ? now.match.table : aside;
    });
    // An item let go over the table flies to its slot; the next move waits for it to land
    // (or for its pair to go).
    if (held) {
      await this.until((q) => {
        if (!q.match || q.match.status === "End") return true;
        const it = q.match.items.find((i) => i.key === held.key);
        return !it || it.inSlot || (!it.withSide && !it.held);
      }, "the item to land", 150).catch(() => {});
      await this.until((q) => !q.match || q.match.slot2 < 0, "the pair to go", 200).catch(() => {});
    }
    if (process.env.QUORBIT_WEB_TRACE)
      console.log(`move ${move}: picked id ${pick.id}${pick.visible ? "" : " (hidden)"}, held ${held ? held.id : "nothing"}, slot1 ${m.slot1}`);
  }

  /// Plays the online match on screen until it ends (a score passes the winning one, or the
  /// match ends otherwise); the last query.
  async playMatch({ maxMoves = 2000 } = {}) {
    for (let move = 0; move < maxMoves; ++move) {
      const q = await this.query();
      if (q && q.match && q.match.status === "End") return q;
      if (!q || !q.match || q.match.status !== "Playing" || !q.match.table) {
        await frames(this.page, 4);
        continue;
      }
      await this.move(q, move);
    }
    throw new Error("the match did not end within " + maxMoves + " moves");
  }
}
