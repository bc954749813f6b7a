// Where the page's frame time goes: plays the show at 640x480 in headless
// chromium under the JavaScript profiler (wasm functions by name when the
// build kept them: configure build-web with -DKELVRA_WEB_PROFILING=ON) and
// prints each function's share of the frame handler's time, on its own
// (self) and with what it calls (total). KELVRA_PROFILE_OUT=FILE keeps the
// whole profile (DevTools opens it as a .cpuprofile).
//
//   node tests/web/profile.mjs [--start N] [--until N] [--top N]   (positions; default 0 to 6)
import { writeFile } from 'node:fs/promises';

import { launchBrowser, servePage } from './support.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const start = option('--start', 0);
const until = option('--until', 6);
const top = option('--top', 40);

const server = await servePage();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(`${server.address}?resolution=640x480${start ? `&start=${start}` : ''}`);
  await page.waitForFunction(() => window.kelvra && window.kelvra.state === 'menu', null, { timeout: 30000 });
  for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('w');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.kelvra.state === 'running', null, { timeout: 30000 });
  await cdp.send('Profiler.start');
  await page.waitForFunction((u) => window.kelvra.frames.some((f) => f.position >= u) || window.kelvra.state === 'ended',
                             until, { timeout: 600000, polling: 500 });
  const { profile } = await cdp.send('Profiler.stop');
  if (process.env.KELVRA_PROFILE_OUT) await writeFile(process.env.KELVRA_PROFILE_OUT, JSON.stringify(profile));
  await page.close();

  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const name = (n) => n.callFrame.functionName || `(anonymous ${n.callFrame.url.split('/').pop()})`;
  const self = new Map();
  const total = new Map();
  let all = 0;
  profile.samples.forEach((id, i) => {
    const dt = profile.timeDeltas[i + 1] ?? 0;
    all += dt;
    const n = byId.get(id);
    self.set(name(n), (self.get(name(n)) || 0) + dt);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const nm = name(byId.get(at));
      if (seen.has(nm)) continue;
      seen.add(nm);
      total.set(nm, (total.get(nm) || 0) + dt);
    }
  });
  const frameTotal = total.get('kelvra_frame') || total.get('_kelvra_frame') || 1;
  console.log(`sampled ${(all / 1000).toFixed(0)} ms; in kelvra_frame ${(frameTotal / 1000).toFixed(0)} ms`);
  const rows = [...total.keys()].map((k) => [k, self.get(k) || 0, total.get(k)]);
  rows.sort((a, b) => b[2] - a[2]);
  console.log('total%frame  self%frame  function');
  for (const [k, s, t] of rows.slice(0, top)) {
    console.log(`${(100 * t / frameTotal).toFixed(1).padStart(10)}  ${(100 * s / frameTotal).toFixed(1).padStart(10)}  ${k}`);
  }
} finally {
  await browser.close();
  server.close();
}
