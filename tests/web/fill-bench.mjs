// What the sharp enlargement costs the page: the show's scene in the
// browser's full screen on a 3840x2160 screen (or the size given), with
// ?scaling=whole and ?scaling=sharp in turn, round after round; the time
// each frame spends bringing the frame to the canvas (presentMs) and the
// frames a second, medians of the rounds, and their ratio.
//
//   node tests/web/fill-bench.mjs [WxH] [FRAME]   (defaults 3840x2160, 640x480)
import { launchBrowser, percentile, servePage } from './support.mjs';

const [screenWidth, screenHeight] = (process.argv[2] || '3840x2160').split('x').map(Number);
const frame = process.argv[3] || '640x480';
const kRounds = 3;
const kFrames = 120;

async function run(browser, address, scaling) {
  const page = await browser.newPage({ viewport: { width: screenWidth, height: screenHeight } });
  await page.goto(`${address}?resolution=${frame}&start=3&scaling=${scaling}`);
  await page.waitForFunction(() => window.kelvra && window.kelvra.state === 'menu', null, { timeout: 30000 });
  await page.keyboard.press('Enter');  // full screen
  await page.waitForFunction((n) => window.kelvra.frames.length > n, kFrames, { timeout: 120000, polling: 200 });
  const r = await page.evaluate(() => ({ frames: window.kelvra.frames.map((f) => f.at), presentMs: window.kelvra.presentMs,
                                         placement: window.kelvra.placement, presenter: window.kelvra.presenter }));
  await page.close();
  const at = r.frames.slice(-kFrames);
  return { present: percentile(r.presentMs.slice(-kFrames), 50), fps: (1000 * (at.length - 1)) / (at[at.length - 1] - at[0]),
           placement: r.placement, presenter: r.presenter };
}

const server = await servePage();
const browser = await launchBrowser();
try {
  const results = { whole: [], sharp: [] };
  for (let round = 0; round < kRounds; round++) {
    for (const scaling of ['whole', 'sharp']) results[scaling].push(await run(browser, server.address, scaling));
  }
  console.log(`frame ${frame} in the full-screen view of ${screenWidth}x${screenHeight} (${results.sharp[0].presenter} presentation)`);
  const medians = {};
  for (const scaling of ['whole', 'sharp']) {
    const p = results[scaling][0].placement;
    medians[scaling] = { present: percentile(results[scaling].map((x) => x.present), 50),
                         fps: percentile(results[scaling].map((x) => x.fps), 50) };
    console.log(`  ${scaling.padEnd(5)} ${p.width}x${p.height} factor ${p.factor}: ` +
                `${medians[scaling].present.toFixed(3)} ms bringing a frame to the canvas, ${medians[scaling].fps.toFixed(1)} frames a second`);
  }
  console.log(`  sharp adds ${(medians.sharp.present - medians.whole.present).toFixed(3)} ms a frame ` +
              `(sharp / whole = ${(medians.sharp.present / medians.whole.present).toFixed(2)})`);
} finally {
  await browser.close();
  server.close();
}
