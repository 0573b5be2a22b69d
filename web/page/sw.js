// SPDX-License-Identifier: MIT
// Keeps the page working with the network cut: every file of the site (files.json lists them)
// is cached when the page is first loaded, and answered from the cache from then on.
"use strict";
const kCache = "segora-site-1";

self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(kCache);
      const files = await (await fetch("files.json", { cache: "no-store" })).json();
      await cache.addAll(files);
      await self.skipWaiting();
    })()
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (url.origin !== self.location.origin || event.request.method !== "GET") return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(kCache);
      const cached = await cache.match(event.request, { ignoreSearch: true });
      if (cached) return cached;
      const answer = await fetch(event.request);
      if (answer.ok) cache.put(event.request, answer.clone());
      return answer;
    })()
  );
});
