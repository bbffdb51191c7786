'use strict';
// The site offline: every file of both pages is kept once it has been
// fetched, and served from here when the server cannot be reached. While
// the server answers, its answer is the one used (a table it no longer
// has is missing on the page too).
const cacheName = 'korvanis-site-1';
const siteFiles = [
  './', 'index.html', 'designer.css', 'designer_page.js', 'designer.js', 'designer.wasm',
  'manifest.webmanifest', 'korvanis.svg', 'korvanis-192.png', 'korvanis-512.png',
  'korvanis.html', 'korvanis.js', 'korvanis.wasm',
  '1RESARY.DAT', '5RESARY.DAT', '10RESARY.DAT', 'CAPTRARY.DAT', 'POTARRAY.DAT', 'CAP6ARY.DAT',
  'CAP24ARY.DAT', 'opamps.txt',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => Promise.all(
    siteFiles.map((file) => cache.add(file).catch(() => {})))).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(cacheName).then((cache) => cache.put(request, copy));
    }
    return response;
  }, () => caches.match(request, { ignoreSearch: true, ignoreVary: true })
    .then((kept) => kept || Response.error())));
});
