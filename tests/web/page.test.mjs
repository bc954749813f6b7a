// The show's page in headless chromium: the menu and its keys, frames at the
// display's rate, the picture against the native capture, the music in step
// with the frames, Escape, the user's own (damaged) files, and a page
// without audio output.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { gzipSync } from 'node:zlib';

import {
  comparePicture, countFrames, describeFrames, nativeCapture, nativeDir, openPage, percentile, servedPage, shots,
  waitForState, webDir,
} from './support.mjs';

const served = servedPage();

const kRate = 48000;

// The song time heard at context time `heard`, from the stretches of sound
// the page queued (see feed.pump in kelvra-page.js); null before the first.
function heardSongMs(segments, heard) {
  const frame = heard * kRate;
  let found = null;
  for (const segment of segments) if (segment.at <= frame) found = segment;
  // Past a stretch's end the output ran dry: the song waits where it was.
  return found ? ((found.rendered + Math.min(frame - found.at, found.frames)) * 1000) / kRate : null;
}

test('the show plays at 640x480, its frames in step with the music it plays', async (t) => {
  const { page, errors } = await openPage(served.browser, served.address);

  await t.test('the start menu has the native texts, item 1 chosen, and answers the keys', async () => {
    assert.equal(await page.locator('#menu-resolution').textContent(), 'Resolution (16/24/32 bit color deep)');
    assert.equal(await page.locator('#menu-items input').count(), 5);
    assert.ok(await page.locator('#menu-items input').nth(1).isChecked());
    assert.equal(await page.locator('#menu-start').textContent(), 'Start!');
    assert.equal(await page.locator('#menu-windowed-text').textContent(), 'Windowed');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    assert.ok(await page.locator('#menu-items input').nth(4).isChecked());
    await page.keyboard.press('w');
    assert.ok(await page.locator('#menu-windowed').isChecked());
    const menuAt = await page.evaluate(() => window.kelvra.menuShownAt);
    t.diagnostic(`start menu shown ${menuAt.toFixed(0)} ms after navigation`);
    await page.screenshot({ path: join(shots, 'menu.png') });
    await page.keyboard.press('Enter');
    await waitForState(page, ['running', 'ended']);
    assert.equal(await page.evaluate(() => window.kelvra.state), 'running');
    assert.equal(await page.evaluate(() => document.querySelector('#screen').width / window.kelvra.placement.factor), 640);
  });

  await t.test('frames come at the display\'s rate', async () => {
    const counts = await page.evaluate(countFrames, 2000);
    t.diagnostic(`${counts.frames} frames for ${counts.callbacks} display refreshes in 2 s: ${describeFrames(counts)}`);
    assert.ok(counts.callbacks >= 40, `the display refreshed only ${counts.callbacks} times in 2 s`);
    assert.ok(counts.frames >= 0.9 * counts.callbacks, `${counts.frames} frames for ${counts.callbacks} refreshes`);
  });

  // Any frame can be matched: the native capture runs at 1000 fps, a frame
  // for every millisecond of the show's clock.
  const title = await page.evaluate(() => window.kelvra.snapshot('title', (f) => f.position === 0 && f.row >= 32));
  await page.screenshot({ path: join(shots, 'title.png') });
  const scene = await page.evaluate(() => window.kelvra.snapshot('scene', (f) => f.position === 3 && f.row >= 24));
  await page.screenshot({ path: join(shots, 'scene.png') });
  assert.equal(await page.locator('#menu').isVisible(), false, 'the menu is gone while the show plays');
  const run = await page.evaluate(() => ({ frames: window.kelvra.frames, frameMs: window.kelvra.frameMs,
                                           presentMs: window.kelvra.presentMs, audio: window.kelvra.audio }));
  assert.ok(title && scene, 'the show reached the title and the scene');

  await t.test('Escape ends the show and the page offers to play it again', async () => {
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended', 5000);
    assert.equal(await page.evaluate(() => window.kelvra.exitCode), 0);
    assert.match(await page.locator('#ended-text').textContent(), /ended/);
    await page.screenshot({ path: join(shots, 'ended.png') });
  });

  // The title follows the show's clock, but some of its state (the spots'
  // swing marks, the fade's level) is kept from the frame before, so the
  // native frame of the same clock is the same picture at most clocks, not
  // at all: engines.test.mjs asserts the exact match over three title
  // frames in every engine; here the frame must be close. The scene's own
  // clock starts at its
  // first frame, which falls elsewhere in every run; its picture is matched
  // by that clock and is close, not the same.
  const sceneStart = (frames) => frames.find((f) => f.position >= 3).elapsed;
  // Native frames about one page frame apart around a scene frame.
  const near = (frame) => [-16, -8, 0, 8, 16].map((d) => frame + d);
  // The native capture at 1000 fps (frame k at k ms): first where its scene
  // starts, then the frames of the title's clock and near the scene's.
  const fps = 1000;
  const titleFrame = title.elapsed;
  const { timeline: rows } = await nativeCapture({ fps, seconds: Math.ceil(sceneStart(run.frames) / 1000) + 2,
                                                  frames: [0] });
  const sceneFrame = scene.elapsed - sceneStart(run.frames) + sceneStart(rows);
  const native = await nativeCapture({ fps, seconds: Math.ceil(sceneFrame / 1000) + 1,
                                       frames: [titleFrame, ...near(sceneFrame)] });

  await t.test('the title and the scene show the picture the native capture shows', async () => {
    const same = await comparePicture(page, 'title', native.pngs[titleFrame]);
    t.diagnostic(`title at ${title.elapsed} ms (position ${title.position} row ${title.row}): ` +
                 `${title.hash === native.timeline[titleFrame].hash ? 'identical to' : 'differs from'} ` +
                 `the native frame of the same clock (mean difference ${same.mean.toFixed(2)})`);
    assert.ok(same.brightness > 10, 'the title frame is not black');
    assert.ok(same.mean < 2, `the title frame is far from the native one: ${JSON.stringify(same)}`);
    let best = null;
    for (const frame of near(sceneFrame)) {
      const difference = await comparePicture(page, 'scene', native.pngs[frame]);
      if (!best || difference.mean < best.mean) best = { ...difference, frame };
    }
    t.diagnostic(`scene at ${scene.elapsed} ms (position ${scene.position} row ${scene.row}): nearest native ` +
                 `frame by the scene's clock differs by ${best.mean.toFixed(2)} on average, ` +
                 `${(100 * best.differing).toFixed(1)} % of pixels`);
    assert.ok(best.brightness > 10, 'the scene frame is not black');
    assert.ok(best.mean < 6, `the scene frame is far from the native ones: ${JSON.stringify(best)}`);
  });

  await t.test('each frame shows the row being heard, within one frame plus 20 ms', async () => {
    const timeline = native.timeline;
    const msPerFrame = 1000 / fps;
    const index = new Map();
    const rowAtMs = (ms) => {
      const entry = timeline[Math.max(0, Math.min(timeline.length - 1, Math.floor(ms / msPerFrame)))];
      return index.get(`${entry.position}.${entry.row}`);
    };
    for (const entry of timeline) {
      const key = `${entry.position}.${entry.row}`;
      if (!index.has(key)) index.set(key, index.size);
    }
    assert.ok(!run.audio.problem, `the page had audio output: ${run.audio.problem}`);
    const gaps = run.frames.slice(1).map((f, i) => f.at - run.frames[i].at);
    const tolerance = percentile(gaps, 50) + 20;
    let checked = 0;
    let worst = 0;
    const lastMs = (timeline.length - 1) * msPerFrame - tolerance;
    for (const frame of run.frames) {
      const heard = frame.heard === null ? null : heardSongMs(run.audio.segments, frame.heard);
      if (heard === null || heard < tolerance || heard > lastMs || !index.has(`${frame.position}.${frame.row}`)) continue;
      const shown = index.get(`${frame.position}.${frame.row}`);
      checked++;
      // How far the heard time is from the shown row's span.
      let off = 0;
      if (shown < rowAtMs(heard)) { let ms = heard; while (ms > 0 && rowAtMs(ms) > shown) ms -= 1; off = heard - ms; }
      if (shown > rowAtMs(heard)) { let ms = heard; while (ms < lastMs && rowAtMs(ms) < shown) ms += 1; off = ms - heard; }
      worst = Math.max(worst, off);
      assert.ok(off <= tolerance,
                `frame at ${frame.at.toFixed(0)} ms shows position ${frame.position} row ${frame.row}, ` +
                `${off.toFixed(0)} ms from the row heard (song at ${heard.toFixed(0)} ms)`);
    }
    t.diagnostic(`${checked} frames checked; the shown row was at most ${worst.toFixed(0)} ms from the row heard ` +
                 `(allowed ${tolerance.toFixed(0)} ms); ${run.audio.segments.length} stretch(es) of sound, ` +
                 `${run.audio.missing} sound frames missed`);
    assert.ok(checked > 300, `only ${checked} frames could be checked`);
  });

  await t.test('frame times', async () => {
    // The whole frame, and the show's own part without bringing the frame
    // to the canvas (the native figures leave presentation out).
    const parts = { title: [[], []], scene: [[], []] };
    run.frames.forEach((f, i) => {
      const [whole, own] = parts[f.position < 3 ? 'title' : 'scene'];
      whole.push(run.frameMs[i]);
      own.push(run.frameMs[i] - run.presentMs[i]);
    });
    for (const [name, [whole, own]] of Object.entries(parts)) {
      t.diagnostic(`${name}: ${whole.length} frames, median ${percentile(whole, 50).toFixed(2)} ms, ` +
                   `95th percentile ${percentile(whole, 95).toFixed(2)} ms; without presentation ` +
                   `median ${percentile(own, 50).toFixed(2)} ms, 95th percentile ${percentile(own, 95).toFixed(2)} ms`);
    }
  });

  await t.test('the page plays again', async () => {
    await page.locator('#again').click();
    await waitForState(page, 'menu', 10000);
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a damaged archive chosen by the user ends with the loader\'s message and exit code 2', async () => {
  const { page, errors } = await openPage(served.browser, served.address);
  const archive = await readFile(join(nativeDir, 'data/Kelvra.dat'));
  await page.locator('#file-input').setInputFiles({ name: 'Kelvra.dat', mimeType: 'application/octet-stream',
                                                    buffer: archive.subarray(0, 20000) });
  await page.waitForFunction(() => document.querySelector('#file-list').textContent.includes('Kelvra.dat'));
  await page.keyboard.press('w');
  await page.keyboard.press('Enter');
  await waitForState(page, 'ended');
  const report = await page.evaluate(() => ({ code: window.kelvra.exitCode, messages: window.kelvra.messages,
                                              log: window.kelvra.log }));
  assert.equal(report.code, 2);
  assert.ok(report.messages.some((m) => /load error/.test(m.text)), JSON.stringify(report.messages));
  assert.ok(report.log.some((line) => /^Kelvra\.dat: entry \d+ .*/.test(line)), JSON.stringify(report.log));
  assert.match(await page.locator('#ended-text').textContent(), /exit code 2/);
  assert.ok(await page.locator('#message').isVisible(), 'the message box shows');
  await page.screenshot({ path: join(shots, 'damaged.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a song dropped on the page is played, and Escape in the menu leaves it', async () => {
  const { page, errors } = await openPage(served.browser, served.address);
  const song = await readFile(join(nativeDir, 'data/Kelvra.xm'));
  await page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'my song.xm'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, song.toString('base64'));
  await page.waitForFunction(() => document.querySelector('#file-list').textContent.includes('Kelvra.xm: my song.xm'));
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 5000);
  assert.equal(await page.evaluate(() => window.kelvra.exitCode), 255);
  assert.deepEqual(errors, []);
  await page.close();
});

// The frame fills the page below its status line, and the screen in the
// browser's full-screen view, by the desktop's rules in device pixels: the
// canvas holds the frame enlarged by the whole factor, its CSS size the rest.
test('the frame fills the page and the full screen as the rules say', async (t) => {
  const landscape = { width: 1366, height: 768 };
  const portrait = { width: 390, height: 844 };
  const cases = [
    // In the page: 1350x688 device pixels for the picture, square pixels.
    { name: 'landscape, in the page', viewport: landscape, scale: 1, query: '?resolution=320x200&start=3', windowed: true,
      box: [1101, 688], canvas: [1280, 800], aspect: 'square' },
    // The browser's full screen: the whole viewport, 4:3.
    { name: 'landscape, full screen', viewport: landscape, scale: 1, query: '?resolution=320x200&start=3', windowed: false,
      box: [1024, 768], canvas: [1280, 800], aspect: '4:3' },
    { name: 'portrait phone, in the page', viewport: portrait, scale: 3, query: '?resolution=640x480&start=3', windowed: true,
      box: [374, 842 / 3], canvas: [1280, 960], aspect: 'square' },
    // Whole factors with 4:3 pixels, kept by play again.
    { name: 'landscape, full screen, whole 4:3', viewport: landscape, scale: 1, windowed: false, again: true,
      query: '?resolution=320x200&start=3&scaling=whole&aspect=4:3', box: [960, 600], canvas: [320, 200], aspect: '4:3' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const context = await served.browser.newContext({ viewport: c.viewport, deviceScaleFactor: c.scale });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(served.address + c.query);
      for (let round = 1; round <= (c.again ? 2 : 1); round++) {
        await waitForState(page, 'menu');
        if (c.windowed) await page.keyboard.press('w');
        await page.keyboard.press('Enter');
        await waitForState(page, 'running');
        await page.waitForFunction(() => window.kelvra.frames.length > 10);
        const view = await page.evaluate(() => {
          const screen = document.querySelector('#screen');
          const box = screen.getBoundingClientRect();
          return { full: !!document.fullscreenElement, box: [box.width, box.height], left: box.left,
                   canvas: [screen.width, screen.height], placement: window.kelvra.placement };
        });
        t.diagnostic(`${c.name}: ${JSON.stringify(view)}`);
        assert.equal(view.full, !c.windowed);
        assert.equal(view.placement.aspect, c.aspect);
        assert.deepEqual(view.canvas, c.canvas);
        for (const i of [0, 1]) assert.ok(Math.abs(view.box[i] - c.box[i]) < 0.5, `the picture is ${view.box}, not ${c.box}`);
        // Centred across the page or the screen.
        assert.ok(Math.abs(view.left - (c.viewport.width - view.box[0]) / 2) < 1, `left edge at ${view.left}`);
        await page.screenshot({ path: join(shots, `fill-${c.name.replace(/[ ,:]+/g, '-')}-${round}.png`) });
        await page.keyboard.press('Escape');
        await waitForState(page, 'ended', 5000);
        if (c.again) await page.locator('#again').click();
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

test('without audio output the show runs on a silent clock', async () => {
  const context = await served.browser.newContext();
  await context.addInitScript(() => {
    delete window.AudioContext;
  });
  const page = await context.newPage();
  await page.goto(served.address);
  await waitForState(page, 'menu');
  await page.keyboard.press('w');
  await page.keyboard.press('Enter');
  await waitForState(page, 'running');
  await page.waitForFunction(() => window.kelvra.frames.some((f) => f.position === 0 && f.row >= 12), null,
                             { timeout: 10000 });
  const log = await page.evaluate(() => window.kelvra.log);
  assert.ok(log.some((line) => /no audio device .*the music plays silently/.test(line)), JSON.stringify(log));
  await context.close();
});

// What other engines lack, taken away from chromium: the page says so once
// in its log and plays on, the song moving on as it should.
test('a browser without a part the page uses hears so once, and the show plays', async (t) => {
  const cases = [
    { lacks: 'an AudioWorklet', take: () => { delete BaseAudioContext.prototype.audioWorklet; },
      said: /^Kelvra: no audio device \(the browser has no AudioWorklet\); the music plays silently/ },
    { lacks: 'the Fullscreen API', take: () => { delete Element.prototype.requestFullscreen; }, fullScreen: true,
      said: /^Kelvra: this browser has no full-screen view .*the frame scaled to fit/ },
    { lacks: 'WebGL', said: /^Kelvra: this browser offers no WebGL here/, presenter: '2d',
      take: () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...options) {
          return type === 'webgl' ? null : getContext.call(this, type, ...options);
        };
      } },
    // As WebKitGTK answers: a page time ahead of the page's clock.
    { lacks: 'an output timestamp on the page\'s clock', said: /^Kelvra: this browser's audio output timestamp does not follow/,
      take: () => {
        AudioContext.prototype.getOutputTimestamp = function () {
          return { contextTime: this.currentTime, performanceTime: 2 * performance.now() + 5000 };
        };
      } },
  ];
  // Headless chromium draws WebGL in software, so the page chooses the 2D canvas.
  for (const { lacks, take, said, fullScreen = false, presenter = '2d' } of cases) {
    await t.test(`without ${lacks}`, async () => {
      const context = await served.browser.newContext({ viewport: { width: 1280, height: 720 } });
      await context.addInitScript(take);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(served.address);
      await waitForState(page, 'menu');
      if (!fullScreen) await page.keyboard.press('w');
      await page.keyboard.press('Enter');
      await waitForState(page, 'running');
      // The song moves on: a frame of row 12 or later comes.
      await page.waitForFunction(() => window.kelvra.frames.some((f) => f.position === 0 && f.row >= 12), null,
                                 { timeout: 20000 });
      const view = await page.evaluate(() => ({ log: window.kelvra.log, presenter: window.kelvra.presenter,
                                                frame: document.querySelector('#screen').width / window.kelvra.placement.factor,
                                                shown: document.querySelector('#screen').getBoundingClientRect().width }));
      assert.equal(view.log.filter((line) => said.test(line)).length, 1, JSON.stringify(view.log));
      assert.equal(view.presenter, presenter);
      if (fullScreen) assert.ok(view.shown > view.frame, `the frame is scaled up in the page: ${JSON.stringify(view)}`);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended', 5000);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

// WebGL only where a graphics processor draws it: the renderer the page
// is told of decides, and ?present= overrides it.
test('frames go through WebGL only where it is not drawn in software', async (t) => {
  const cases = [
    { renderer: 'ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 Direct3D11 vs_5_0 ps_5_0)', presenter: 'webgl', said: false },
    { renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)', presenter: '2d', said: true },
    { renderer: 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)', presenter: '2d', said: true },
    { renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)', query: '?present=webgl', presenter: 'webgl', said: false },
    { renderer: 'ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 Direct3D11 vs_5_0 ps_5_0)', query: '?present=2d', presenter: '2d', said: false },
  ];
  for (const { renderer, query = '', presenter, said } of cases) {
    await t.test(`${renderer.slice(0, 24)}${query}`, async () => {
      const context = await served.browser.newContext();
      await context.addInitScript((name) => {
        const getParameter = WebGLRenderingContext.prototype.getParameter;
        WebGLRenderingContext.prototype.getParameter = function (which) {
          return which === 0x9246 || which === 0x1F01 ? name : getParameter.call(this, which);
        };
      }, renderer);
      const page = await context.newPage();
      await page.goto(served.address + query);
      await waitForState(page, 'menu');
      const view = await page.evaluate(() => ({ presenter: window.kelvra.presenter, log: window.kelvra.log }));
      assert.equal(view.presenter, presenter);
      assert.equal(view.log.filter((line) => /WebGL is drawn in software/.test(line)).length, said ? 1 : 0,
                   JSON.stringify(view.log));
      await context.close();
    });
  }
});

test('a link chooses the start position and the resolution, kept by play again; bad values are ignored', async (t) => {
  const { page, errors } = await openPage(served.browser, served.address, '?start=1&resolution=512x384');
  assert.ok(await page.locator('#menu-items input').nth(2).isChecked(), 'the menu shows 512x384 as chosen');
  assert.match(await page.locator('#link-note').textContent(), /from order position 1 at 512x384/);
  for (let round = 1; round <= 2; round++) {
    await t.test(`play ${round}`, async () => {
      await page.keyboard.press('w');
      await page.keyboard.press('Enter');
      await waitForState(page, 'running');
      await page.waitForFunction(() => window.kelvra.frames.length > 5);
      const first = await page.evaluate(() => window.kelvra.frames[0]);
      assert.ok(first.position >= 1, `the first frame is at position ${first.position}`);
      assert.equal(await page.evaluate(() => document.querySelector('#screen').width / window.kelvra.placement.factor), 512);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended', 5000);
      await page.locator('#again').click();
      await waitForState(page, 'menu', 10000);
      assert.ok(await page.locator('#menu-items input').nth(2).isChecked(), 'play again keeps the link\'s resolution');
    });
  }
  assert.deepEqual(errors, []);
  await page.close();

  // Out of range or malformed: the defaults, and a line in the page's log each.
  for (const query of ['?start=14&resolution=800x600', '?start=-1&resolution=640', '?start=2x&resolution=']) {
    const { page: bad, errors: badErrors } = await openPage(served.browser, served.address, query);
    const log = await bad.evaluate(() => window.kelvra.log);
    assert.equal(log.filter((line) => /^Kelvra: (start|resolution)=.* ignored/.test(line)).length, 2, JSON.stringify(log));
    assert.ok(await bad.locator('#menu-items input').nth(1).isChecked(), `${query}: the default resolution`);
    assert.equal(await bad.locator('#link-note').isVisible(), false);
    assert.deepEqual(badErrors, []);
    await bad.close();
  }
});

test('the page\'s download size', async (t) => {
  let total = 0;
  for (const file of ['index.html', 'kelvra-page.js', 'kelvra-placement.js', 'kelvra-audio.js', 'kelvra-web.js', 'kelvra-web.wasm',
                      'kelvra-sw.js', 'kelvra.webmanifest']) {
    const size = gzipSync(await readFile(join(webDir, file)), { level: 9 }).length;
    total += size;
    t.diagnostic(`${file}: ${size.toLocaleString('en')} bytes with gzip`);
  }
  t.diagnostic(`the page without the show's data: ${total.toLocaleString('en')} bytes with gzip`);
  assert.ok(total <= 1.5e6, `the page is ${total} bytes with gzip, more than 1.5 MB`);
});

test('on a phone, by touch alone: a size, Start, the frame fitting the screen, and a way out', async (t) => {
  const { devices } = await import('playwright-core');
  for (const [name, landscape] of [['portrait', false], ['landscape', true]]) {
    await t.test(name, async () => {
      const phone = devices['Pixel 5'];
      const viewport = landscape ? { width: phone.viewport.height, height: phone.viewport.width } : phone.viewport;
      const context = await served.browser.newContext({ ...phone, viewport });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(served.address);
      await waitForState(page, 'menu');
      await page.locator('#menu-items label').nth(4).tap();
      assert.ok(await page.locator('#menu-items input').nth(4).isChecked());
      await page.locator('#menu-start').tap();
      await waitForState(page, 'running');
      await page.waitForFunction(() => window.kelvra.frames.length > 10);
      const fit = await page.evaluate(() => {
        const box = document.querySelector('#screen').getBoundingClientRect();
        return { width: box.width, height: box.height, screenWidth: innerWidth, screenHeight: innerHeight };
      });
      t.diagnostic(`${name}: the 640x480 frame shows at ${fit.width}x${fit.height} on ${fit.screenWidth}x${fit.screenHeight}`);
      assert.ok(fit.width <= fit.screenWidth && fit.height <= fit.screenHeight, JSON.stringify(fit));
      assert.ok(Math.abs(fit.width / fit.height - 640 / 480) < 0.01, `aspect kept: ${JSON.stringify(fit)}`);
      assert.ok(fit.width >= 0.9 * fit.screenWidth || fit.height >= 0.85 * fit.screenHeight, `fills the screen: ${JSON.stringify(fit)}`);
      await page.locator('#leave').tap();
      await waitForState(page, 'ended', 5000);
      assert.equal(await page.evaluate(() => window.kelvra.exitCode), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
