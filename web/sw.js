// The page's service worker: keeps this version of the page's files in a
// cache of its own, so that after one visit over http(s) the page opens,
// packs and unpacks without the network, and can be installed as an app.
// The build writes the version (a hash of the files) and the list of files
// in place of the two markers below (make_service_worker.cmake).
"use strict";

const CACHE = "prgpack-@PAGE_VERSION@";
const FILES = [@PAGE_FILES@];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: "reload" }))))
    .then(() => self.skipWaiting()));
});

// A new version drops the caches of the versions before it.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("prgpack-") && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files come from the cache (whatever the query, such as the
// tests' ?time=), any address of the page's folder gives index.html, and
// everything else goes to the network as usual.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const hit = await cache.match(request, { ignoreSearch: true }) ||
      (request.mode === "navigate" ? await cache.match("index.html") : undefined);
    return hit || fetch(request);
  }));
});
