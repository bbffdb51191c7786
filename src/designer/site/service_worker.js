'use strict';
// The site offline: every file of both pages is kept once it has been
// fetched, and served from here when the server cannot be reached. While
// the server answers, its answer is the one used (a table it no longer
// has is missing on the page too).
// The simulator's engine (ngspice compiled to WebAssembly, some 20 MB) is
// the exception: it is fetched only when a simulation is asked for, never
// with the pages, and its name carries its version (the build writes it
// in below), so that a kept copy is the same file for good: it is served
// from its own cache without asking the server again, on later visits and
// offline. A new version comes under a new name with a new service worker,
// which drops the caches of the older ones when it takes over.
const cacheName = 'korvanis-site-2';
const engineFile = '@KORVANIS_ENGINE_FILE@';
const engineCacheName = `korvanis-engine-${engineFile}`;
const siteFiles = [
  './', 'index.html', 'designer.css', 'designer_page.js', 'designer.js', 'designer.wasm',
  'manifest.webmanifest', 'korvanis.svg', 'korvanis-192.png', 'korvanis-512.png',
  'korvanis.html', 'korvanis.js', 'korvanis.wasm',
  '1RESARY.DAT', '5RESARY.DAT', '10RESARY.DAT', 'CAPTRARY.DAT', 'POTARRAY.DAT', 'CAP6ARY.DAT',
  'CAP24ARY.DAT', 'opamps.txt', 'jfets.txt', 'palette_png.mjs', 'pako_deflate.mjs',
];
const engineUrl = new URL(engineFile, self.location).href;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => Promise.all(
    siteFiles.map((file) => cache.add(file).catch(() => {})))).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  const kept = [cacheName, engineCacheName];
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => !kept.includes(name))
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The engine: the kept copy, or the server's answer, kept whole once it
// has come (a failed or cut-off download is not kept).
function engineResponse(event) {
  return caches.open(engineCacheName).then((cache) => cache.match(engineUrl).then((kept) => {
    if (kept) return kept;
    return fetch(event.request).then((response) => {
      if (response.ok) event.waitUntil(cache.put(engineUrl, response.clone()).catch(() => {}));
      return response;
    });
  }));
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  if (url.origin + url.pathname === engineUrl) {
    event.respondWith(engineResponse(event));
    return;
  }
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(cacheName).then((cache) => cache.put(request, copy));
    }
    return response;
  }, () => caches.match(request, { ignoreSearch: true, ignoreVary: true })
    .then((kept) => kept || Response.error())));
});
