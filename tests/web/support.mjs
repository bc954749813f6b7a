// What the page tests share: the served page, Debian's chromium driven by
// playwright-core, the native program for reference captures, and a few
// picture and timeline helpers.
import { execFile, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { chromium } from 'playwright-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webDir = process.env.KELVRA_WEB_DIR || join(root, 'build-web');
export const nativeDir = process.env.KELVRA_NATIVE_DIR || join(root, 'build');

// The page (or another folder) on a server of its own, on any free port.
export async function servePage(dir = webDir) {
  const server = spawn(process.execPath, [join(root, 'scripts/web-serve.mjs'), dir, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolveAddress, reject) => {
    server.stdout.once('data', (data) => resolveAddress(String(data).trim()));
    server.once('exit', (code) => reject(new Error(`the page's server ended with ${code}`)));
  });
  const ended = new Promise((resolveEnd) => server.once('exit', resolveEnd));
  return { address, close: () => { server.kill(); return ended; } };
}

// Headless chromium as this machine can run it: no sandbox as root, no
// network beyond the page, audio allowed without a gesture.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.KELVRA_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--disable-quic', '--mute-audio'],
  });
}

// A page with the show's report (window.kelvra) at hand; every console
// error of the page fails the test that reads `errors`.
// The page served from webDir and a Chromium to open it in, for the tests
// of one file: started before them and closed after them. Screenshots go
// to shots.
export const shots = join(webDir, 'test-screenshots');
export function servedPage() {
  const served = { server: null, browser: null, get address() { return served.server.address; } };
  before(async () => {
    served.server = await servePage();
    served.browser = await launchBrowser();
    await mkdir(shots, { recursive: true });
  });
  after(async () => {
    await served.browser?.close();
    served.server?.close();
  });
  return served;
}

export async function openPage(browser, address, path = '') {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(address + path);
  await page.waitForFunction(() => window.kelvra && window.kelvra.state === 'menu', null, { timeout: 20000 });
  return { page, errors };
}

export function waitForState(page, states, timeout = 30000) {
  return page.waitForFunction((wanted) => wanted.includes(window.kelvra.state), [].concat(states), { timeout });
}

// The native program's capture of the same show, for comparison: the
// timeline and the frames asked for, as RGBA bytes.
export async function nativeCapture({ fps, seconds, frames }) {
  const dir = await mkdtemp(join(tmpdir(), 'kelvra-native-'));
  try {
    await promisify(execFile)(join(nativeDir, 'kelvra'),
      ['--data', join(nativeDir, 'data'), '--capture', dir, '--resolution', '640x480', '--fps', String(fps),
       '--max-seconds', String(seconds), '--frames', frames.join(',')]);
    const timeline = (await readFile(join(dir, 'timeline.tsv'), 'utf8')).trim().split('\n').slice(1)
      .map((line) => {
        const [frame, elapsed, position, row, part, hash] = line.split('\t');
        return { frame: +frame, elapsed: +elapsed, position: +position, row: +row, part, hash };
      });
    const pngs = {};
    for (const frame of frames) {
      pngs[frame] = await readFile(join(dir, `frame_${String(frame).padStart(6, '0')}.png`));
    }
    return { timeline, pngs };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// Compares the picture the page kept as `name` (window.kelvra.pictures)
// with a PNG, decoded by the page's own browser: the mean absolute
// difference per colour channel, the share of pixels that differ at all,
// and the kept picture's mean brightness (0..255).
export async function comparePicture(page, name, png) {
  return page.evaluate(async ([name, base64]) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const b = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const a = window.kelvra.pictures[name];
    let sum = 0;
    let differing = 0;
    let light = 0;
    for (let i = 0; i < a.length; i += 4) {
      const d = Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
      sum += d;
      if (d > 0) differing++;
      light += a[i] + a[i + 1] + a[i + 2];
    }
    const pixels = a.length / 4;
    return { mean: sum / (pixels * 3), differing: differing / pixels, brightness: light / (pixels * 3) };
  }, [name, png.toString('base64')]);
}

export function percentile(values, p) {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// ---- steps the tests take in every engine. The page functions here run in
// the page (passed to page.evaluate or an engine driver's evaluate), so they
// use nothing from outside their own text.

// Over `ms` of the page's clock: the display's refreshes (animation frames),
// the show's frames made meanwhile, and the presentation in use.
export function countFrames(ms) {
  return new Promise((resolve) => {
    const firstFrame = window.kelvra.frames.length;
    const firstTimed = window.kelvra.frameMs.length;
    const began = performance.now();
    let callbacks = 0;
    const count = () => {
      callbacks++;
      const now = performance.now();
      if (now - began < ms) {
        requestAnimationFrame(count);
        return;
      }
      const whole = window.kelvra.frameMs.slice(firstTimed);
      const present = window.kelvra.presentMs.slice(firstTimed);
      const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)] || 0;
      resolve({ callbacks, frames: window.kelvra.frames.length - firstFrame, seconds: (now - began) / 1000,
                presenter: window.kelvra.presenter, frameMs: median(whole), presentMs: median(present) });
    };
    requestAnimationFrame(count);
  });
}

// Frames per second, and where a frame's time goes, in one line.
export function describeFrames(counts) {
  const perSecond = (n) => (n / counts.seconds).toFixed(1);
  return `${perSecond(counts.frames)} frames/s for ${perSecond(counts.callbacks)} display refreshes/s ` +
         `(${counts.presenter} presentation; a frame's median ${counts.frameMs.toFixed(2)} ms in the show's ` +
         `handler, ${counts.presentMs.toFixed(2)} ms of it bringing it to the canvas)`;
}

// Title frames against the native capture's frames of the same clocks. The
// title is a function of the show's clock, nearly: about one frame in ten
// draws a few pixels one level off depending on the frames before it (a
// capture at 60 frames a second and one at 1000 differ there too). So three
// frames half a second apart are taken, the first from row 32 of the first
// position on (or the next ones where a slow engine is past them): at least
// one must be identical to its native frame, by hash and on the canvas, and
// all near it. Returns [{ title, nativeHash, picture }].
export async function titleAgainstNative(page) {
  const titles = await page.evaluate(() => Promise.all([32, 36, 40].map((row, i) => window.kelvra.snapshot(
    `title${i}`, (f) => (f.position === 0 && f.row >= row) || f.position === 1 || f.position === 2))));
  if (titles.some((title) => !title)) return [];
  const clocks = [...new Set(titles.map((title) => title.elapsed))];
  const native = await nativeCapture({ fps: 1000, seconds: Math.ceil(Math.max(...clocks) / 1000) + 1,
                                       frames: clocks });
  const results = [];
  for (const [i, title] of titles.entries()) {
    const picture = await comparePicture(page, `title${i}`, native.pngs[title.elapsed]);
    results.push({ title, nativeHash: native.timeline[title.elapsed].hash, picture });
  }
  return results;
}
