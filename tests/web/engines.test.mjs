// The show's page in every engine it is tested in (engines.mjs: Chromium,
// Firefox, WebKit), one test body for all: the time to the menu, the menu by
// keyboard, the show starting, a title frame identical to the native one of
// the same clock, the scene on screen with either presentation, Escape, and
// what the engine lacks as the page's log says. The frame rates, the time to
// the menu and whether the sound ran are printed, not asserted.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { engines, missingFor } from './engines.mjs';
import { countFrames, describeFrames, servePage, titleAgainstNative, webDir } from './support.mjs';

let server;
const shots = join(webDir, 'test-screenshots');

before(async () => {
  server = await servePage();
  await mkdir(shots, { recursive: true });
});

after(() => server?.close());

const menuShown = () => window.kelvra && window.kelvra.state === 'menu';
const chosenInMenu = () => ({
  resolution: [...document.querySelectorAll('#menu-items input')].findIndex((input) => input.checked),
  windowed: document.querySelector('#menu-windowed').checked,
});
const stateIs = (states) => states.includes(window.kelvra.state);

// The page's report after a play: its log, the sound's fate, the exit code.
const playReport = () => ({ log: window.kelvra.log, audio: window.kelvra.audio, exitCode: window.kelvra.exitCode });

function describeSound(audio) {
  if (!audio) return 'no sound was asked for';
  if (audio.problem) return `no sound: ${audio.problem}`;
  if (audio.silent) return 'the show ran on a silent clock';
  return audio.played > 0 ? `the sound ran (${audio.played} sound frames played, ${audio.missing} missed)`
    : 'the output opened but played nothing';
}

for (const engine of engines) {
  test(`in ${engine.name}: the menu by keyboard, the title as native, the scene, Escape`,
       { skip: missingFor(engine) || false }, async (t) => {
    const browser = await engine.launch();
    try {
      const tab = await browser.open();
      t.after(() => tab.close());
      const launched = Date.now();
      await tab.goto(server.address);
      await tab.waitFor(menuShown, null, 60000);
      const menuAt = await tab.evaluate(() => window.kelvra.menuShownAt);
      t.diagnostic(`${engine.name}: the start menu showed ${menuAt.toFixed(0)} ms after navigation ` +
                   `(${Date.now() - launched} ms from asking for the page)`);

      // The engine's own pace with the show not running, to tell it from the show's.
      const idle = await tab.evaluate(countFrames, 1000);
      t.diagnostic(`${engine.name}: ${(idle.callbacks / idle.seconds).toFixed(1)} display refreshes/s in the menu`);

      await t.test('the menu answers the keys and starts the show', async () => {
        assert.deepEqual(await tab.evaluate(chosenInMenu), { resolution: 1, windowed: false });
        for (let i = 0; i < 3; i++) await tab.press('ArrowDown');
        await tab.press('w');
        assert.deepEqual(await tab.evaluate(chosenInMenu), { resolution: 4, windowed: true });
        await tab.screenshot(join(shots, `${engine.name}-menu.png`));
        await tab.press('Enter');
        await tab.waitFor(stateIs, ['running', 'ended'], 60000);
        const started = await tab.evaluate(playReport);
        assert.equal(await tab.evaluate(() => window.kelvra.state), 'running', JSON.stringify(started));
        // The canvas takes the frame's size when the first frame is presented,
        // which may come after the state turns to running.
        await tab.waitFor(() => window.kelvra.frames.length > 0 || window.kelvra.state !== 'running', null, 10000);
        assert.equal(await tab.evaluate(() => document.querySelector('#screen').width / window.kelvra.placement.factor), 640);
      });

      await t.test('a title frame is the native capture\'s frame of the same clock', async () => {
        const titles = await titleAgainstNative(tab);
        assert.equal(titles.length, 3, 'the show reached the title\'s rows 32 to 40');
        await tab.screenshot(join(shots, `${engine.name}-title.png`));
        for (const { title, nativeHash, picture } of titles) {
          const same = title.hash === nativeHash ? 'identical to' : 'differs from';
          t.diagnostic(`${engine.name}: title at ${title.elapsed} ms ${same} the native frame ` +
                       `(mean difference ${picture.mean.toFixed(6)}, ` +
                       `${(100 * picture.differing).toFixed(4)} % of pixels)`);
          assert.ok(picture.brightness > 10, 'the title frame is not black');
          assert.ok(picture.mean < 0.01, `the title frame is near the native one: ${JSON.stringify(picture)}`);
        }
        assert.ok(titles.some(({ title, nativeHash, picture }) => title.hash === nativeHash && picture.mean === 0),
                  'a title frame is identical to the native one, and so is the canvas');
      });

      t.diagnostic(`${engine.name}, title: ${describeFrames(await tab.evaluate(countFrames, 2000))}`);

      await t.test('Escape ends the show', async () => {
        await tab.press('Escape');
        await tab.waitFor(stateIs, ['ended'], 10000);
        const report = await tab.evaluate(playReport);
        assert.equal(report.exitCode, 0);
        t.diagnostic(`${engine.name}: ${describeSound(report.audio)}`);
        for (const line of report.log) t.diagnostic(`${engine.name} page log: ${line}`);
      });
      assert.deepEqual(tab.errors, []);
      await tab.close();

      // The scene from a link to its position, with the presentation the
      // page chooses, then with the other one forced (WebGL where the page
      // chose the 2D canvas: the page falls back and says so).
      let chosen = null;
      for (const force of [false, true]) {
        const name = `the scene on screen, ${force ? 'the other presentation forced' : 'as the page chooses'}`;
        await t.test(name, async (st) => {
          const present = force ? { webgl: '2d', '2d': 'webgl' }[chosen] : null;
          const scene = await browser.open();
          st.after(() => scene.close());
          await scene.goto(`${server.address}?start=3&resolution=640x480${present ? `&present=${present}` : ''}`);
          await scene.waitFor(menuShown, null, 60000);
          await scene.press('w');
          await scene.press('Enter');
          await scene.waitFor(stateIs, ['running', 'ended'], 60000);
          const shown = await scene.evaluate(() => window.kelvra.snapshot('scene',
            (f) => f.position === 3 && f.row >= 24));
          assert.ok(shown, 'the show reached row 24 of the scene');
          const brightness = await scene.evaluate(() => {
            const rgba = window.kelvra.pictures.scene;
            let light = 0;
            for (let i = 0; i < rgba.length; i += 4) light += rgba[i] + rgba[i + 1] + rgba[i + 2];
            return light / (rgba.length * 0.75);
          });
          assert.ok(brightness > 10, `the scene frame is not black (brightness ${brightness})`);
          const counts = await scene.evaluate(countFrames, 2000);
          chosen ??= counts.presenter;
          if (present && counts.presenter !== present) {
            // Only WebGL may be missing, and the page says so, once.
            const log = await scene.evaluate(() => window.kelvra.log);
            assert.equal(`${present} ${counts.presenter}`, 'webgl 2d');
            assert.equal(log.filter((line) => /no WebGL/.test(line)).length, 1, JSON.stringify(log));
          }
          st.diagnostic(`${engine.name}, scene${present ? ` (?present=${present})` : ''}: ${describeFrames(counts)}`);
          if (!present) await scene.screenshot(join(shots, `${engine.name}-scene.png`));
          await scene.press('Escape');
          await scene.waitFor(stateIs, ['ended'], 10000);
          assert.deepEqual(scene.errors, []);
        });
      }
    } finally {
      await browser.close();
    }
  });
}
