// The WebAssembly SIMD kernels draw what the plain loops draw: the check
// program built beside the page (tests/web/KernelCheck.cpp) under Node.js.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';

import { webDir } from './support.mjs';

test('the SIMD span kernels, level mapping and fade match the plain loops', (t) => {
  const run = spawnSync(process.execPath, [join(webDir, 'kelvra-kernel-check.js')], { encoding: 'utf8' });
  const lines = run.stdout.trim().split('\n');
  for (const line of lines.filter((l) => !l.startsWith('ok '))) t.diagnostic(line);
  assert.equal(run.status, 0, `${run.stderr}${lines.filter((l) => l.startsWith('FAIL')).join('\n')}`);
  assert.ok(lines.filter((l) => l.startsWith('ok ')).length > 0, 'the check program checked something');
  assert.ok(!lines.some((l) => l.startsWith('note: built without')), 'the web build has its SIMD kernels');
});
