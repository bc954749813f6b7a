// The page's service worker: on the first visit it keeps the page, its code
// and the show's data in a cache of its own, so later visits play without
// the network. scripts/web-offline.mjs writes the build's list of files and
// their SHA-256 sums in place of the line below; the cache is named by the
// build, so a new build fills a new cache whole (every file checked against
// its sum) and only then drops the old one: a page never gets a mix of two
// builds. Only these files are kept: what the user chooses or drops on the
// page is read in the page and never passes through here.
const kBuild = { version: 'unbuilt', files: {} };  // @BUILD@

const kPrefix = 'kelvra-';
const kCache = kPrefix + kBuild.version;

function hex(buffer) {
  return [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    try {
      for (const [path, sum] of Object.entries(kBuild.files)) {
        const response = await fetch(new Request(path, { cache: 'no-cache' }));
        if (!response.ok) throw new Error(`${path}: ${response.status} ${response.statusText}`);
        const bytes = await response.clone().arrayBuffer();
        if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== sum) {
          throw new Error(`${path} on the server is not of this build (a newer build is being served?)`);
        }
        await cache.put(path, response);
      }
    } catch (error) {
      await caches.delete(kCache);  // installing fails; the next visit tries again
      throw error;
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const scope = new URL(self.registration.scope);
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let path = url.pathname.slice(scope.pathname.length);
  if (request.mode === 'navigate' && (path === '' || path === 'index.html')) path = 'index.html';
  if (!Object.hasOwn(kBuild.files, path)) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    return (await cache.match(path)) || fetch(request);
  })());
});
