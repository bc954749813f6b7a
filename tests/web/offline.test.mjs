// The page kept for offline use: after one visit a reload plays with the
// server gone; a new build replaces the kept files whole; the manifest
// makes it installable. The page is served from a copy of build-web/ that
// the tests may change.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFile, cp, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, root, servePage, waitForState, webDir } from './support.mjs';

let browser;
let dir;

before(async () => {
  browser = await launchBrowser();
  dir = await mkdtemp(join(tmpdir(), 'kelvra-offline-'));
  await cp(webDir, dir, { recursive: true, filter: (source) => !source.includes('test-screenshots') });
});

after(async () => {
  await browser?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

// Bytes of response bodies that came over the network (not from the
// service worker), the worker's own fetches included.
function countBytes(context) {
  const counted = { bytes: 0, requests: 0 };
  context.on('requestfinished', async (request) => {
    try {
      const response = await request.response();
      if (!response || response.fromServiceWorker()) return;
      counted.bytes += (await request.sizes()).responseBodySize;
      counted.requests++;
    } catch {
      // The context closed before the request's details could be read.
    }
  });
  return counted;
}

async function play(page) {
  await page.keyboard.press('w');
  await page.keyboard.press('Enter');
  await waitForState(page, ['running', 'ended']);
  assert.equal(await page.evaluate(() => window.kelvra.state), 'running', JSON.stringify(await page.evaluate(() => window.kelvra.log)));
  await page.waitForFunction(() => window.kelvra.frames.length > 30, null, { timeout: 20000 });
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 5000);
}

test('after one visit the page plays with the server gone', async (t) => {
  let server = await servePage(dir);
  const context = await browser.newContext();
  const first = countBytes(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.address);
  await waitForState(page, 'menu');
  await page.waitForFunction(() => window.kelvra.offline !== null, null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.kelvra.offline), 'kept');
  await play(page);
  t.diagnostic(`first visit: ${first.bytes.toLocaleString('en')} bytes in ${first.requests} responses from the server`);

  // A second visit while the server is there: the kept files, nothing fetched.
  const second = countBytes(context);
  await page.reload();
  await waitForState(page, 'menu');
  await play(page);
  t.diagnostic(`second visit: ${second.bytes.toLocaleString('en')} bytes in ${second.requests} responses from the server`);
  assert.equal(second.bytes, 0);

  await server.close();
  await page.reload();
  await waitForState(page, 'menu');
  await play(page);
  assert.equal(await page.evaluate(() => window.kelvra.exitCode), 0);
  assert.deepEqual(errors, []);

  // A new build: the next visit after the old page is gone keeps the new
  // files, all of them, under the new build's name, and only those.
  server = await servePage(dir);
  const address = server.address;
  await context.close();
  const newContext = await browser.newContext();
  const old = await newContext.newPage();
  await old.goto(address);
  await old.waitForFunction(() => window.kelvra.offline === 'kept', null, { timeout: 30000 });
  const oldCaches = await old.evaluate(() => caches.keys());
  await appendFile(join(dir, 'kelvra-page.js'), '\nwindow.kelvraRebuilt = true;\n');
  execFileSync(process.execPath, [join(root, 'scripts/web-offline.mjs'), join(root, 'frontends/web/page/kelvra-sw.js'), dir]);
  await old.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
  await old.waitForFunction(() => navigator.serviceWorker.getRegistration().then((r) => !!r.waiting), null,
                            { timeout: 30000, polling: 200 });
  await old.close();
  const fresh = await newContext.newPage();
  await fresh.goto(address);
  await waitForState(fresh, 'menu');
  await fresh.waitForFunction(() => caches.keys().then((k) => k.length === 1 && window.kelvraRebuilt === true), null,
                              { timeout: 30000, polling: 200 });
  const newCaches = await fresh.evaluate(() => caches.keys());
  assert.notDeepEqual(newCaches, oldCaches);
  const sw = await readFile(join(dir, 'kelvra-sw.js'), 'utf8');
  const files = JSON.parse(sw.match(/^const kBuild = (.*);$/m)[1]).files;
  assert.deepEqual(await fresh.evaluate(async () => {
    const cache = await caches.open((await caches.keys())[0]);
    return (await cache.keys()).map((r) => new URL(r.url).pathname.replace(/^\//, '')).sort();
  }), Object.keys(files).sort());
  await newContext.close();
  await server.close();
});

test('the manifest names the show, its icons and a standalone window', async () => {
  const manifest = JSON.parse(await readFile(join(webDir, 'kelvra.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'standalone');
  assert.ok(manifest.icons.some((icon) => icon.sizes === '512x512'));
  const server = await servePage();
  const page = await browser.newPage();
  await page.goto(server.address);
  // The browser's own reading of it: no errors, and the icons load.
  const cdp = await page.context().newCDPSession(page);
  const { errors, url } = await cdp.send('Page.getAppManifest');
  assert.ok(url.endsWith('kelvra.webmanifest'), url);
  assert.deepEqual(errors, []);
  for (const icon of manifest.icons) {
    const response = await page.request.get(new URL(icon.src, server.address).href);
    assert.equal(response.headers()['content-type'], 'image/png');
  }
  await page.close();
  await server.close();
});
