// node scripts/web-offline.mjs TEMPLATE DIR
// Writes DIR/kelvra-sw.js, the page's service worker, from TEMPLATE: the
// files it keeps for offline use and their SHA-256 sums, and a version that
// is the sum of them all, so any change to any file is a new build's cache.
import { createHash } from 'node:crypto';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const [template, dir] = process.argv.slice(2);
if (!template || !dir) {
  console.error('usage: node scripts/web-offline.mjs TEMPLATE DIR');
  process.exit(64);
}
const kept = ['index.html', 'kelvra-page.js', 'kelvra-placement.js', 'kelvra-audio.js', 'kelvra-web.js',
              'kelvra-web.wasm', 'title.jpg', 'kelvra.webmanifest', 'icon-192.png', 'icon-512.png', 'data/Kelvra.dat', 'data/Kelvra.xm'];
const files = {};
const all = createHash('sha256');
for (const path of kept) {
  const sum = createHash('sha256').update(await readFile(join(dir, path))).digest('hex');
  files[path] = sum;
  all.update(`${path} ${sum}\n`);
}
const build = { version: all.digest('hex').slice(0, 16), files };
const text = await readFile(template, 'utf8');
const marker = /^const kBuild = .*\/\/ @BUILD@$/m;
if (!marker.test(text)) {
  console.error(`web-offline: ${template} has no build line to replace`);
  process.exit(1);
}
await writeFile(join(dir, 'kelvra-sw.js'), text.replace(marker, `const kBuild = ${JSON.stringify(build)};`));
console.log(`web-offline: kelvra-sw.js keeps ${kept.length} files, build ${build.version}`);
