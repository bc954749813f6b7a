// The three browser engines the page is tested in, behind one small driver:
// Chromium (Debian's chromium, playwright-core), Firefox (Debian's
// firefox-esr over WebDriver BiDi, puppeteer-core) and WebKit (Debian's
// WebKitWebDriver with its MiniBrowser, classic WebDriver over HTTP, under
// Xvfb). A browser from launch() opens tabs; a tab can
//   goto(url), evaluate(fn, arg), waitFor(fn, arg, timeout), press(key),
//   screenshot(path), close()
// where fn is a plain function run in the page (no closures: it travels as
// its source text) and arg is JSON.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

import { launchBrowser } from './support.mjs';

const kViewport = { width: 1280, height: 720 };

// Polls a page function until it returns something true; the page's own
// report names what was awaited when it never comes.
async function poll(tab, fn, arg, timeout) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await tab.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > until) {
      const state = await tab.evaluate(() => window.kelvra && JSON.stringify({
        state: window.kelvra.state, audio: window.kelvra.audio, log: window.kelvra.log,
        loading: document.querySelector('#gauge .text').textContent,
      })).catch((error) => `unknown: ${error.message}`);
      const awaited = `${fn.toString().slice(0, 120)}${arg ? ` (${JSON.stringify(arg)})` : ''}`;
      throw new Error(`waited ${timeout} ms in vain for ${awaited}; the page: ${state}`);
    }
    await sleep(100);
  }
}

// A tab over a page of playwright-core or puppeteer-core, whose calls for
// these steps have the same form.
function pageTab(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const tab = {
    errors,
    goto: (url) => page.goto(url),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitFor: (fn, arg, timeout = 30000) => poll(tab, fn, arg, timeout),
    press: (key) => page.keyboard.press(key),
    screenshot: (path) => page.screenshot({ path }),
    close: () => page.close(),
  };
  return closingOnce(tab);
}

// ---- Chromium: playwright-core, as the rest of the page's tests

async function launchChromium() {
  const browser = await launchBrowser();
  return {
    async open() {
      const page = await browser.newPage({ viewport: kViewport });
      return pageTab(page);
    },
    close: () => browser.close(),
  };
}

// ---- Firefox: puppeteer-core over WebDriver BiDi, headless, in a fresh
// profile that lets the page play sound without a gesture.

async function launchFirefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.KELVRA_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    timeout: 60000,
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'media.autoplay.block-webaudio': false,
      'media.autoplay.blocking_policy': 0,
    },
  });
  return {
    async open() {
      const page = await browser.newPage();
      await page.setViewport(kViewport);
      return pageTab(page);
    },
    close: () => browser.close(),
  };
}

// ---- WebKit: WebKitWebDriver (classic WebDriver over HTTP) starting the
// MiniBrowser in automation mode, on an X server of its own (Xvfb).

const kWebKitDriver = process.env.KELVRA_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const kMultiarch = { x64: 'x86_64-linux-gnu', arm64: 'aarch64-linux-gnu' }[process.arch] || `${process.arch}-linux-gnu`;
const kMiniBrowser = process.env.KELVRA_MINIBROWSER || `/usr/lib/${kMultiarch}/webkit2gtk-4.1/MiniBrowser`;

// The WebDriver names of the keys the tests press.
const kWebDriverKeys = { Enter: '\uE007', Escape: '\uE00C', ArrowUp: '\uE013', ArrowDown: '\uE015',
                         ArrowLeft: '\uE012', ArrowRight: '\uE014' };

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// WebKitWebDriver under its own X server (xvfb-run -a finds a free
// display; the driver and every browser it starts draw there), in its own
// process group so that stopping it ends them all.
async function startWebKitDriver() {
  const port = await freePort();
  const driver = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x800x24 -nolisten tcp', kWebKitDriver,
                                    `--port=${port}`, '--host=127.0.0.1'],
                       { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let log = '';
  driver.stderr.on('data', (data) => { log = (log + data).slice(-4000); });
  const ended = new Promise((resolve) => driver.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body, timeout = 300000) => {
    const response = await fetch(base + path, { method, headers: { 'content-type': 'application/json' },
                                                body: body === undefined ? undefined : JSON.stringify(body),
                                                signal: AbortSignal.timeout(timeout) });
    const reply = await response.json();
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
    }
    return reply.value;
  };
  const stop = async () => {
    try {
      process.kill(-driver.pid);
    } catch {
      // ended already
    }
    await ended;
  };
  const until = Date.now() + 20000;
  for (;;) {
    try {
      if ((await call('GET', '/status', undefined, 2000)).ready) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > until) {
      await stop();
      throw new Error(`WebKitWebDriver did not start: ${log}`);
    }
    await sleep(100);
  }
  return { call, stop, log: () => log };
}

async function launchWebKit() {
  let driver = await startWebKitDriver();
  const call = (...args) => driver.call(...args);
  const sessions = [];
  // Now and then the driver never answers for a new session's browser
  // (seen just after the tab before had closed): after a minute the driver
  // is started afresh and asked once more.
  const newSession = async () => {
    const capabilities = { alwaysMatch: {
      'webkitgtk:browserOptions': { binary: kMiniBrowser, args: ['--automation'] },
    } };
    try {
      return await call('POST', '/session', { capabilities }, 60000);
    } catch (error) {
      if (sessions.length) throw error;
      const log = driver.log();
      await driver.stop();
      driver = await startWebKitDriver();
      try {
        return await call('POST', '/session', { capabilities }, 60000);
      } catch (again) {
        throw new Error(`WebKit opened no browser twice (${error.message}; ${again.message}): ${log}`);
      }
    }
  };
  return {
    // One session (one MiniBrowser) per tab: a tab closes with its window.
    async open() {
      const { sessionId } = await newSession();
      sessions.push(sessionId);
      const at = `/session/${sessionId}`;
      await call('POST', `${at}/window/rect`, kViewport).catch(() => {});
      // Classic WebDriver cannot listen for the page's uncaught errors before
      // its code runs: errors stays empty, the page's own report tells.
      const tab = {
        errors: [],
        goto: (url) => call('POST', `${at}/url`, { url }),
        async evaluate(fn, arg) {
          const script = `const done = arguments[1];
            Promise.resolve().then(() => (${fn.toString()})(arguments[0]))
              .then((value) => done({ value: value === undefined ? null : value }),
                    (error) => done({ error: String(error && error.stack || error) }));`;
          const result = await call('POST', `${at}/execute/async`, { script, args: [arg === undefined ? null : arg] });
          if (result.error) throw new Error(result.error);
          return result.value;
        },
        waitFor: (fn, arg, timeout = 30000) => poll(tab, fn, arg, timeout),
        async press(key) {
          const value = kWebDriverKeys[key] || key;
          await call('POST', `${at}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions: [
            { type: 'keyDown', value }, { type: 'keyUp', value }] }] });
        },
        async screenshot(path) {
          await writeFile(path, Buffer.from(await call('GET', `${at}/screenshot`), 'base64'));
        },
        async close() {
          sessions.splice(sessions.indexOf(sessionId), 1);
          await call('DELETE', at).catch(() => {});
        },
      };
      await call('POST', `${at}/timeouts`, { script: 60000 });
      return closingOnce(tab);
    },
    async close() {
      for (const id of sessions.splice(0)) await call('DELETE', `/session/${id}`).catch(() => {});
      await driver.stop();
    },
  };
}

// A tab closes once, however often it is asked to.
function closingOnce(tab) {
  let closed = null;
  const close = tab.close;
  tab.close = () => (closed ??= close());
  return tab;
}

export const engines = [
  { name: 'chromium', launch: launchChromium, needs: [process.env.KELVRA_CHROMIUM || '/usr/bin/chromium'] },
  { name: 'firefox', launch: launchFirefox, needs: [process.env.KELVRA_FIREFOX || '/usr/bin/firefox-esr'] },
  { name: 'webkit', launch: launchWebKit, needs: [kWebKitDriver, kMiniBrowser, '/usr/bin/xvfb-run'] },
];

// Why an engine cannot run here (a program missing), or null.
export function missingFor(engine) {
  const missing = engine.needs.filter((path) => !existsSync(path));
  return missing.length ? `not installed: ${missing.join(', ')} (scripts/web-test.sh installs them)` : null;
}
