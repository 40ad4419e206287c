// The page around the game: loads the build, keeps the preferences in IndexedDB, sizes the
// canvas to the screen, turns the page's pointer, key and text events into the game's, starts
// sound at the first touch, tells the game when the page is hidden, and registers the service
// worker that keeps the game playable offline.
"use strict";
(() => {
  const build = window.QUORBIT_BUILD;
  const canvas = document.getElementById("canvas");
  const text = document.getElementById("text");
  const status = document.getElementById("status");
  // What the page offers its tests and benchmarks: read-only looks at the game.
  const page = (window.quorbit = { build, frames: 0, firstFrameMs: -1, pixelRatioCap: 2, pixelRatioInUse: 0, offlineReady: false, keyboardFromTouch: 0,
                                   error: null, query: () => null, report: () => null });

  // ?dpr=N sets the pixel-ratio cap (sharper pictures on a fast device, or lighter frames).
  const askedRatio = Number(new URLSearchParams(location.search).get("dpr"));
  if (askedRatio > 0) page.pixelRatioCap = Math.min(askedRatio, 4);

  const say = (line) => { status.textContent = line; status.style.display = line ? "flex" : "none"; };
  const fail = (line) => { page.error = line; say("Quorbit cannot start: " + line); console.error(line); };

  // --- the preferences: one text under "prefs", as the desktop keeps its file ---
  const openStore = () => new Promise((resolve) => {
    if (!window.indexedDB) return resolve(null);
    const req = indexedDB.open("quorbit", 1);
    req.onupgradeneeded = () => req.result.createObjectStore("files");
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => { console.error("prefs: IndexedDB refused: " + req.error); resolve(null); };
  });
  const readPrefs = (db) => new Promise((resolve) => {
    if (!db) return resolve(undefined);
    const req = db.transaction("files", "readonly").objectStore("files").get("prefs");
    req.onsuccess = () => resolve(typeof req.result === "string" ? req.result : undefined);
    req.onerror = () => resolve(undefined);
  });

  // --- the canvas: the safe area at the device's pixel ratio, capped ---
  let Module = null;
  const resize = () => {
    const rect = canvas.getBoundingClientRect();
    const ratio = Math.min(window.devicePixelRatio || 1, page.pixelRatioInUse || page.pixelRatioCap);
    const w = Math.max(1, Math.round(rect.width * ratio));
    const h = Math.max(1, Math.round(rect.height * ratio));
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  };
  window.addEventListener("resize", resize);
  window.addEventListener("orientationchange", resize);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", resize);
  resize();

  // --- sound: browsers allow it only from a touch or key, so it starts at the first one ---
  let audio = null;
  const startSound = () => {
    if (!Module) return;
    if (audio) { if (audio.state === "suspended") audio.resume(); return; }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    audio = new Context();
    const node = audio.createScriptProcessor(1024, 0, 2);
    node.onaudioprocess = (e) => {
      const left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
      const at = Module._quorbit_sound_mix(left.length);
      if (!at) { left.fill(0); right.fill(0); return; }
      const mixed = Module.HEAPF32.subarray(at >> 2, (at >> 2) + left.length * 2);
      for (let i = 0; i < left.length; ++i) { left[i] = mixed[2 * i]; right[i] = mixed[2 * i + 1]; }
    };
    node.connect(audio.destination);
    Module._quorbit_sound_start(audio.sampleRate);
    if (audio.state === "suspended") audio.resume();
  };

  // --- pointer: mouse, pen and every finger; the game follows the first one down ---
  const PHASE = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3 };
  const onPointer = (e) => {
    e.preventDefault();
    if (!Module) return;
    if (e.type === "pointerdown") {
      startSound();
      try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* already gone */ }
    }
    const rect = canvas.getBoundingClientRect();
    const x = (e.clientX - rect.left) * (canvas.width / Math.max(1, rect.width));
    const y = (e.clientY - rect.top) * (canvas.height / Math.max(1, rect.height));
    Module._quorbit_pointer(PHASE[e.type], e.pointerId, e.pointerType === "mouse" ? 1 : 0, Math.max(0, e.button), x, y);
    // Some phones open the keyboard only for a focus given inside a touch's own event: a tap on
    // the game's text field (the game focuses it a frame later), or while one wants the keyboard,
    // focuses the input here and now.
    if (e.type === "pointerup" && (textWanted || Module._quorbit_text_field_at(x, y))) focusFromTouch();
  };
  // A focus given earlier outside a touch may have brought up no keyboard: given afresh.
  let touchFocused = false;
  const focusFromTouch = () => {
    if (touchFocused && document.activeElement === text) return;
    refocusing = true;
    if (document.activeElement === text) text.blur();
    text.focus({ preventScroll: true });
    refocusing = false;
    touchFocused = document.activeElement === text;
    if (touchFocused) page.keyboardFromTouch++;
  };
  for (const type of Object.keys(PHASE)) canvas.addEventListener(type, onPointer, { passive: false });
  for (const type of ["contextmenu", "selectstart", "dragstart", "gesturestart", "dblclick"])
    document.addEventListener(type, (e) => e.preventDefault(), { passive: false });
  document.addEventListener("touchmove", (e) => e.preventDefault(), { passive: false });

  // --- keys and text ---
  let textWanted = false;
  const KEY = { Escape: 1, Backspace: 2, Enter: 3, " ": 4, e: 5, E: 5 };
  window.addEventListener("keydown", (e) => {
    if (!Module) return;
    startSound();
    if (e.repeat && e.key !== "Backspace") return;
    const code = KEY[e.key];
    if (!code) return;
    // In the text field, Backspace arrives as an input of its own.
    if (document.activeElement === text && (code === 2 || code === 4 || code === 5)) return;
    e.preventDefault();
    Module._quorbit_key(code);
  });
  const sendText = () => {
    if (!text.value || !Module) return;
    const size = Module.lengthBytesUTF8(text.value) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(text.value, at, size);
    Module._quorbit_text(at);
    Module._free(at);
    text.value = "";
  };
  text.addEventListener("beforeinput", (e) => {
    if (e.inputType === "deleteContentBackward" && Module) { e.preventDefault(); Module._quorbit_key(2); }
  });
  text.addEventListener("input", (e) => { if (!e.isComposing) sendText(); });
  text.addEventListener("compositionend", sendText);
  let refocusing = false;
  text.addEventListener("blur", () => {
    touchFocused = false;
    if (textWanted && !refocusing) setTimeout(() => { if (textWanted) text.focus({ preventScroll: true }); }, 0);
  });

  // --- the page's life: hidden (another tab, a locked phone) pauses and stores ---
  const visibility = () => { if (Module) Module._quorbit_visibility(document.hidden ? 1 : 0); };
  document.addEventListener("visibilitychange", visibility);
  window.addEventListener("pagehide", () => { if (Module) Module._quorbit_visibility(1); });
  window.addEventListener("pageshow", visibility);

  // --- the service worker: the whole build cached after one visit ---
  const registerWorker = async () => {
    if (!("serviceWorker" in navigator) || new URLSearchParams(location.search).has("nosw")) return;
    try {
      await navigator.serviceWorker.register("sw.js", { updateViaCache: "none" });
      const ready = await navigator.serviceWorker.ready;
      const worker = ready.active;
      const channel = new MessageChannel();
      channel.port1.onmessage = (m) => { page.offlineReady = m.data === "cached:" + build || page.offlineReady; };
      if (worker) worker.postMessage({ ask: "cached", build }, [channel.port2]);
      navigator.serviceWorker.addEventListener("message", (m) => { if (m.data === "cached:" + build) page.offlineReady = true; });
    } catch (err) {
      console.warn("offline copy unavailable: " + err);
    }
  };

  const start = async () => {
    if (!document.createElement("canvas").getContext("webgl2")) return fail("this browser offers no WebGL 2.");
    const db = await openStore();
    const stored = await readPrefs(db);
    let saving = false;
    const config = {
      canvas,
      quorbitStoredPrefs: stored,
      locateFile: (file) => file + "?b=" + build,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      quorbitFailed: fail,
      onAbort: (what) => fail("the game stopped (" + what + ")."),
      quorbitSetTextInput: (on) => {
        textWanted = on;
        if (on) text.focus({ preventScroll: true });
        else if (document.activeElement === text) text.blur();
      },
      // The frame budget's last steps: the canvas's pixel ratio, between 1 and the page's cap.
      quorbitPixelRatioCap: () => Math.min(window.devicePixelRatio || 1, page.pixelRatioCap),
      quorbitSetPixelRatio: (ratio) => { page.pixelRatioInUse = ratio; resize(); },
      quorbitFrameDrawn: (frame) => {
        page.frames = frame;
        if (frame === 1) { page.firstFrameMs = performance.now(); say(""); }
        resize();
      },
      // One save at a time, as a transaction that reads what is stored, lets the game merge
      // its changes on top and stores the result (tabs' transactions take turns).
      quorbitSavePrefs: () => {
        const M = config;
        if (!db) return M._quorbit_prefs_saved(0, 0);
        if (saving) return;
        saving = true;
        let tx;
        const done = (ok, why) => {
          saving = false;
          const at = why ? M._malloc(M.lengthBytesUTF8(why) + 1) : 0;
          if (at) M.stringToUTF8(why, at, M.lengthBytesUTF8(why) + 1);
          M._quorbit_prefs_saved(ok ? 1 : 0, at);
          if (at) M._free(at);
        };
        try {
          tx = db.transaction("files", "readwrite", { durability: "strict" });
        } catch (err) {
          return done(false, String(err));
        }
        const files = tx.objectStore("files");
        const get = files.get("prefs");
        get.onsuccess = () => {
          const now = typeof get.result === "string" ? get.result : null;
          let at = 0;
          if (now !== null) {
            at = M._malloc(M.lengthBytesUTF8(now) + 1);
            M.stringToUTF8(now, at, M.lengthBytesUTF8(now) + 1);
          }
          const aside = M._malloc(4);
          const composed = M.UTF8ToString(M._quorbit_prefs_compose(at, aside));
          const keepAside = M.HEAP32[aside >> 2] !== 0;
          M._free(aside);
          if (at) M._free(at);
          if (keepAside) files.put(now, "prefs.damaged-" + new Date().toISOString());
          files.put(composed, "prefs");
        };
        tx.oncomplete = () => done(true, "");
        tx.onabort = tx.onerror = () => done(false, tx.error ? String(tx.error) : "the transaction failed");
      },
    };
    say("Loading…");
    try {
      Module = await QuorbitModule(config);
    } catch (err) {
      return fail(String(err));
    }
    // Points in CSS pixels of the page, where a touch lands on them.
    page.query = () => {
      const q = JSON.parse(Module.UTF8ToString(Module._quorbit_query()));
      const rect = canvas.getBoundingClientRect();
      const sx = rect.width / Math.max(1, canvas.width), sy = rect.height / Math.max(1, canvas.height);
      const place = (p) => { if (p && typeof p.x === "number") { p.x = rect.left + p.x * sx; p.y = rect.top + p.y * sy; } };
      for (const list of [q.buttons, q.fields, q.match && q.match.items]) (list || []).forEach(place);
      if (q.match) place(q.match.table);
      q.graphics = JSON.parse(Module.UTF8ToString(Module._quorbit_graphics()));
      q.canvas = { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
      return q;
    };
    // The desktop's run report (the match as it stands and every preference), the same fields.
    page.report = () => JSON.parse(Module.UTF8ToString(Module._quorbit_report()));
    // Tests make every frame too long for the budget, or none.
    page.setFrameBudgetMs = (ms) => Module._quorbit_set_frame_budget(ms);
    visibility();
  };

  const script = document.createElement("script");
  script.src = "quorbit.js?b=" + build;
  script.onload = () => start();
  script.onerror = () => fail("the game's files did not load.");
  document.head.appendChild(script);
  registerWorker();
})();
