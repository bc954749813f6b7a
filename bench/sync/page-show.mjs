// The page's show in a browser with a visible window, for
// scripts/sync-measure.sh: Chromium (Debian's, playwright-core) or Firefox
// (Debian's firefox-esr, puppeteer-core), full screen on the script's X
// server, the sound to its sound server (PULSE_SERVER).
//
//   node bench/sync/page-show.mjs --browser chromium|firefox --root DIR --place FILE --go FILE
//
// The page plays the 640x480 frame at its own size (whole factors: one) in
// the middle of the screen. A first start finds where the picture lands;
// that place ("X Y W H") goes to FILE, the page is opened afresh, and the
// show starts once the file named by --go exists (the recorder is running
// by then). Ends when the show has ended.
import { spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

function option(name) {
  const at = process.argv.indexOf(`--${name}`);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error('usage: page-show.mjs --browser chromium|firefox --root DIR --place FILE --go FILE');
    process.exit(64);
  }
  return process.argv[at + 1];
}
const browserName = option('browser');
const root = option('root');
const placeFile = option('place');
const goFile = option('go');
const requireWeb = createRequire(join(root, 'tests/web/package.json'));
const query = '?resolution=640x480&scaling=whole&aspect=square';

async function serve() {
  const server = spawn(process.execPath, [join(root, 'scripts/web-serve.mjs'), join(root, 'build-web'), '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    server.stdout.once('data', (data) => resolve(String(data).trim()));
    server.once('exit', (code) => reject(new Error(`the page's server ended with ${code}`)));
  });
  return { address, close: () => server.kill() };
}

// Both drivers' pages answer goto, evaluate, click and waitForFunction alike.
async function launch() {
  if (browserName === 'chromium') {
    const { chromium } = requireWeb('playwright-core');
    const browser = await chromium.launch({
      executablePath: process.env.KELVRA_CHROMIUM || '/usr/bin/chromium',
      headless: false,
      args: ['--no-sandbox', '--kiosk', '--window-position=0,0', '--autoplay-policy=no-user-gesture-required',
             '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const context = await browser.newContext({ viewport: null });
    return { page: await context.newPage(), close: () => browser.close() };
  }
  const puppeteer = requireWeb('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.KELVRA_FIREFOX || '/usr/bin/firefox-esr',
    headless: false,
    defaultViewport: null,
    args: ['--kiosk'],
    timeout: 60000,
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false,
                         'media.autoplay.blocking_policy': 0 },
  });
  return { page: await browser.newPage(), close: () => browser.close() };
}

async function waitForState(page, state, timeout) {
  await page.waitForFunction((s) => window.kelvra && window.kelvra.state === s, state,
                             browserName === 'chromium' ? { timeout } : { timeout, polling: 100 });
}

async function openMenu(page, address) {
  await page.goto(address + query);
  await waitForState(page, 'menu', 60000);
  // The frame in the page, not the browser's full-screen view.
  if (!await page.evaluate(() => document.querySelector('#menu-windowed').checked)) await page.click('#menu-windowed');
}

const server = await serve();
const browser = await launch();
let status = 0;
try {
  const { page } = browser;
  await openMenu(page, server.address);
  await page.click('#menu-start');
  await waitForState(page, 'running', 60000);
  await sleep(1000);
  const box = await page.evaluate(() => {
    const r = document.querySelector('#screen').getBoundingClientRect();
    return [Math.round(r.left + window.screenX), Math.round(r.top + window.screenY), Math.round(r.width), Math.round(r.height)];
  });
  if (box[2] !== 640 || box[3] !== 480) throw new Error(`the picture shows at ${box[2]}x${box[3]}, not 640x480`);
  await openMenu(page, server.address);
  writeFileSync(placeFile, box.join(' ') + '\n');
  while (!existsSync(goFile)) await sleep(50);
  await page.click('#menu-start');
  await waitForState(page, 'running', 60000);
  await waitForState(page, 'ended', 150000);
} catch (error) {
  console.error(`page-show: ${error.message}`);
  status = 1;
} finally {
  await browser.close();
  server.close();
}
process.exit(status);
