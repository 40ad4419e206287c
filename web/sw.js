// Keeps the whole build for offline play. Each build has a cache of its own, filled whole at
// install (a file that fails fails the install, so no cache is ever half of a build); a page
// gets every file from the build it started with, and the next start gets the newest build.
"use strict";
const BUILD = "__BUILD__";
const CACHE = "quorbit-" + BUILD;
// The page, then each file of the build as the page asks for it (build-stamped where it does).
const FILES = __FILES__;
const KEEP_BUILDS = 2;  // the running page's build survives one update under it

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map((f) => new Request(f, { cache: "reload" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    // Newest first by install order: keep this build and the one before it.
    const order = JSON.parse((await (await caches.open("quorbit-meta")).match("order").then((r) => r && r.text())) || "[]");
    const next = [CACHE, ...order.filter((c) => c !== CACHE)];
    const keep = next.slice(0, KEEP_BUILDS);
    for (const name of await caches.keys())
      if (name.startsWith("quorbit-") && name !== "quorbit-meta" && !keep.includes(name)) await caches.delete(name);
    await (await caches.open("quorbit-meta")).put("order", new Response(JSON.stringify(keep)));
    await self.clients.claim();
    for (const client of await self.clients.matchAll()) client.postMessage("cached:" + BUILD);
  })());
});

self.addEventListener("message", (event) => {
  if (event.data && event.data.ask === "cached" && event.ports[0])
    caches.has(CACHE).then((has) => event.ports[0].postMessage(has ? "cached:" + BUILD : "missing"));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // A start (the page itself) comes from the newest build; a stamped file from its own build.
    const url = new URL(request.url);
    const stamped = url.searchParams.get("b");
    if (request.mode === "navigate") {
      const page = await cache.match("./", { ignoreSearch: true });
      if (page) return page;
    } else if (stamped && stamped !== BUILD) {
      const own = await caches.open("quorbit-" + stamped);
      const hit = await own.match(request);
      if (hit) return hit;
    } else {
      const hit = await cache.match(request);
      if (hit) return hit;
    }
    return fetch(request);
  })());
});
