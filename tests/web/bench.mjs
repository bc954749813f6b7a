// The page's frame times against the native program's, on this machine
// (scripts/web-bench.sh runs this). The native figures come from
// bench_show_frames; the page plays the same show at 640x480 in headless
// chromium, windowed, from the start to the end. Then the two ways of
// bringing a frame to the canvas are timed on the scene, one after the other.
//
//   node tests/web/bench.mjs [--quick]    (--quick: the page to position 4 only)
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { launchBrowser, nativeDir, percentile, servePage, webDir } from './support.mjs';

const quick = process.argv.includes('--quick');

function summary(values) {
  return { frames: values.length, median: percentile(values, 50), p95: percentile(values, 95) };
}
const ms = (v) => `${v.toFixed(3)} ms`;

// The native frames, paced at 60 a second as the real-time show runs them
// (the figures compared, as the page's frames come one per animation
// frame) or back to back; kernels: '' for what the processor offers, or
// 'avx2' / 'plain' for the narrower kernels, shown for reference. The scene
// covers the positions the page plays.
async function native({ paced = false, kernels = '' } = {}) {
  const env = { ...process.env, KELVRA_BENCH_KERNELS: kernels, KELVRA_BENCH_PACED: paced ? '1' : '0',
                KELVRA_BENCH_SCENE_UNTIL: quick ? '4' : '14' };
  const { stdout } = await promisify(execFile)(join(nativeDir, 'bench_show_frames'), ['--benchmark_format=json'],
                                               { maxBuffer: 1 << 24, env });
  const parts = {};
  for (const b of JSON.parse(stdout).benchmarks) {
    const name = b.name.startsWith('Title') ? 'title' : 'scene';
    parts[name] = { frames: b.frames, median: b.median_ms, p95: b.p95_ms, kernels: b.label || 'not reported' };
  }
  return parts;
}

// The page's kernels, as its build was configured.
async function webKernels() {
  const cache = await readFile(join(webDir, 'CMakeCache.txt'), 'utf8').catch(() => '');
  const simd = /^KELVRA_WEB_SIMD:BOOL=(\w+)/m.exec(cache);
  if (!simd) return 'not known (no CMakeCache.txt beside the page)';
  return /^(ON|1|TRUE|YES)$/i.test(simd[1]) ? 'WebAssembly SIMD (128 bits: 4 pixels a step, no gather)'
                                            : 'plain loops (built without WebAssembly SIMD)';
}

// Plays the page with the link given until the report says `done`; returns
// the frames' times split into title and scene, with and without presentation.
async function play(browser, address, query, done, timeout) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(`${address}?${query}`);
  await page.waitForFunction(() => window.kelvra && window.kelvra.state === 'menu', null, { timeout: 30000 });
  // 640x480, the last item, by keys: also where the page takes no link.
  for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('w');
  await page.keyboard.press('Enter');
  await page.waitForFunction(done, null, { timeout, polling: 500 });
  const run = await page.evaluate(() => ({ frames: window.kelvra.frames, frameMs: window.kelvra.frameMs,
                                           presentMs: window.kelvra.presentMs, presenter: window.kelvra.presenter || '2d',
                                           isolated: window.crossOriginIsolated }));
  await page.close();
  const parts = { title: { whole: [], own: [], present: [] }, scene: { whole: [], own: [], present: [] } };
  run.frames.forEach((f, i) => {
    const part = parts[f.position < 3 ? 'title' : 'scene'];
    part.whole.push(run.frameMs[i]);
    part.own.push(run.frameMs[i] - run.presentMs[i]);
    part.present.push(run.presentMs[i]);
  });
  return { parts, presenter: run.presenter, isolated: run.isolated };
}

const nativeParts = await native({ paced: true });
const backToBack = { all: await native(), avx2: await native({ kernels: 'avx2' }), plain: await native({ kernels: 'plain' }) };
const server = await servePage();
const browser = await launchBrowser();
try {
  const until = quick ? 'window.kelvra.frames.some((f) => f.position >= 4)' : 'window.kelvra.state === "ended"';
  console.log(`native kernels: ${nativeParts.title.kernels}`);
  console.log(`page kernels:   ${await webKernels()}`);
  console.log('native frames paced at 60 a second, as the real-time show and the page run them (the rest of the ' +
              'machine runs in between, and the caches cool); for reference, also back to back');
  const web = await play(browser, server.address, 'resolution=640x480', until, 600000);
  console.log(`frame times at 640x480 (${web.presenter} presentation; page timer ` +
              `${web.isolated ? 'fine-grained' : 'coarse: not cross-origin isolated'})`);
  console.log('part   where                      frames   median       95th pct');
  const ratios = { own: [], whole: [], ownBackToBack: [], wholeBackToBack: [], ownPlain: [] };
  for (const name of ['title', 'scene']) {
    const n = nativeParts[name];
    const own = summary(web.parts[name].own);
    const whole = summary(web.parts[name].whole);
    console.log(`${name.padEnd(6)} native, paced              ${String(n.frames).padStart(6)}   ${ms(n.median).padEnd(12)} ${ms(n.p95)}`);
    for (const [kernels, label] of [['all', 'native, back to back    '], ['avx2', 'native, AVX2 spans only '],
                                    ['plain', 'native, plain span loops']]) {
      const r = backToBack[kernels][name];
      console.log(`${name.padEnd(6)} ${label}   ${String(r.frames).padStart(6)}   ${ms(r.median).padEnd(12)} ${ms(r.p95)}`);
    }
    console.log(`${name.padEnd(6)} page, show's own work      ${String(own.frames).padStart(6)}   ${ms(own.median).padEnd(12)} ${ms(own.p95)}`);
    console.log(`${name.padEnd(6)} page, with presentation    ${String(whole.frames).padStart(6)}   ${ms(whole.median).padEnd(12)} ${ms(whole.p95)}`);
    ratios.own.push(own.median / n.median);
    ratios.whole.push(whole.median / n.median);
    ratios.ownBackToBack.push(own.median / backToBack.all[name].median);
    ratios.wholeBackToBack.push(whole.median / backToBack.all[name].median);
    ratios.ownPlain.push(own.median / backToBack.plain[name].median);
  }

  // Presentation alone, each way, on the scene from position 3.
  for (const present of ['webgl', '2d']) {
    const run = await play(browser, server.address, `resolution=640x480&start=3&present=${present}`,
                           'window.kelvra.frames.length > 600', 120000);
    const p = summary(run.parts.scene.present);
    console.log(`presentation by ${run.presenter.padEnd(5)} (${present} asked): median ${ms(p.median)}, ` +
                `95th percentile ${ms(p.p95)} over ${p.frames} frames`);
  }

  // The ratio of the medians, title and scene each, averaged.
  const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
  console.log(`for reference, against native frames back to back: ${mean(ratios.ownBackToBack).toFixed(2)}x, ` +
              `with presentation ${mean(ratios.wholeBackToBack).toFixed(2)}x; the show's own work against native ` +
              `plain span loops back to back: ${mean(ratios.ownPlain).toFixed(2)}x`);
  console.log(`show frame time: ${mean(ratios.own).toFixed(2)}x native; ` +
              `with presentation: ${mean(ratios.whole).toFixed(2)}x native`);
} finally {
  await browser.close();
  server.close();
}
