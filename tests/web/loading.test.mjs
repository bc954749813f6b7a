// The loading window on the page: the archive loads a slice per animation
// frame, so the gauge moves on screen before the show starts; a damaged
// archive stops it at the entry that is damaged, with the loader's message.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';

import { openPage, servedPage, shots, waitForState, webDir } from './support.mjs';

const served = servedPage();

// Slows the page's processor down so that the load spans many frames, as it
// does on a slow machine.
async function throttle(page, rate) {
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setCPUThrottlingRate', { rate });
  return session;
}

// Records the gauge's text in every animation frame while the loading
// window shows, until the show runs or ends: what the browser paints.
function recordGauge(page) {
  return page.evaluate(() => {
    window.gaugeSeen = [];
    const look = () => {
      if (!document.querySelector('#loading').hidden) {
        const text = document.querySelector('#gauge .text').textContent;
        if (window.gaugeSeen.at(-1) !== text) window.gaugeSeen.push(text);
      }
      if (!['running', 'ended'].includes(window.kelvra.state)) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
}

const percent = (text) => Number(text.replace('%', ''));

test('the gauge moves while the archive loads, then the show starts', async (t) => {
  const { page, errors } = await openPage(served.browser, served.address);
  const slow = await throttle(page, 6);
  await recordGauge(page);
  await page.keyboard.press('w');
  await page.keyboard.press('Enter');
  // Part of the way, as the user sees it.
  await page.waitForFunction(() => {
    const value = Number(document.querySelector('#gauge .text').textContent.replace('%', ''));
    return value >= 10 && value <= 60;
  }, null, { polling: 'raf', timeout: 30000 });
  await page.screenshot({ path: join(shots, 'loading.png') });
  await slow.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  await waitForState(page, ['running', 'ended']);
  assert.equal(await page.evaluate(() => window.kelvra.state), 'running');

  const seen = await page.evaluate(() => window.gaugeSeen);
  t.diagnostic(`gauge values painted while loading: ${seen.join(' ')}`);
  const intermediate = seen.filter((text) => percent(text) > 0 && percent(text) < 100);
  assert.ok(intermediate.length >= 2, `the gauge showed only ${seen.join(', ')}`);
  // It only grows.
  const values = seen.map(percent);
  assert.deepEqual(values, [...values].sort((a, b) => a - b));
  assert.deepEqual(errors, []);
  await page.close();
});

// The entries' offsets in an archive: each is a 32-bit little-endian length
// and that many bytes.
function entryOffsets(archive) {
  const offsets = [];
  for (let at = 0; at + 4 <= archive.length; at += 4 + archive.readUInt32LE(at)) offsets.push(at);
  return offsets;
}

test('an archive cut inside entry 17 stops the gauge there with the loader\'s message', async (t) => {
  const { page, errors } = await openPage(served.browser, served.address);
  const archive = await readFile(join(webDir, 'data/Kelvra.dat'));
  const cutAt = entryOffsets(archive)[16] + 100;  // inside the JPEG entry 17
  await page.locator('#file-input').setInputFiles({ name: 'Kelvra.dat', mimeType: 'application/octet-stream',
                                                    buffer: archive.subarray(0, cutAt) });
  await page.waitForFunction(() => document.querySelector('#file-list').textContent.includes('Kelvra.dat'));
  await throttle(page, 4);
  await recordGauge(page);
  await page.keyboard.press('w');
  await page.keyboard.press('Enter');
  await waitForState(page, 'ended');
  const report = await page.evaluate(() => ({ code: window.kelvra.exitCode, messages: window.kelvra.messages,
                                              log: window.kelvra.log, seen: window.gaugeSeen }));
  t.diagnostic(`gauge values painted before the error: ${report.seen.join(' ')}`);
  assert.equal(report.code, 2);
  assert.deepEqual(report.messages, [{ caption: 'Error', text: 'Resource (jpeg) load error' }]);
  assert.ok(report.log.some((line) => /^Kelvra\.dat: entry 17 \(picture\): length/.test(line)),
    JSON.stringify(report.log));
  // The gauge moved before, and stood at entry 17 of 40 when it stopped.
  assert.ok(report.seen.filter((text) => percent(text) > 0 && percent(text) < 42).length >= 2, report.seen.join(', '));
  assert.equal(await page.locator('#gauge .text').textContent(), `${Math.floor((17 * 100) / 40)}%`);
  assert.match(await page.locator('#ended-text').textContent(), /exit code 2/);
  assert.ok(await page.locator('#message').isVisible(), 'the message box shows');
  assert.deepEqual(errors, []);
  await page.close();
});
