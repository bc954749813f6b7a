// The page's placement of the frame (kelvra-placement.js) against the same
// cases as the desktop program's (tests/display/FramePlacementTest.cpp):
// both must put a frame in the same place.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { placeFrame } from '../../frontends/web/page/kelvra-placement.js';

test('the frame\'s rectangle, intermediate factor and filter', () => {
  const cases = [
    // frame, output, scaling, aspect -> x, y, width, height, factor, filter
    [640, 480, 1920, 1080, 'sharp', '4:3', 240, 0, 1440, 1080, 3, 'linear'],
    [640, 480, 1920, 1080, 'whole', '4:3', 320, 60, 1280, 960, 1, 'nearest'],
    [640, 480, 2560, 1440, 'sharp', 'square', 320, 0, 1920, 1440, 1, 'nearest'],
    [640, 480, 3840, 2160, 'sharp', 'square', 480, 0, 2880, 2160, 5, 'linear'],
    [640, 480, 1366, 768, 'sharp', '4:3', 171, 0, 1024, 768, 2, 'linear'],
    [640, 480, 1080, 2340, 'sharp', '4:3', 0, 765, 1080, 810, 2, 'linear'],
    [640, 480, 400, 300, 'sharp', 'square', 0, 0, 400, 300, 1, 'linear'],
    [640, 480, 6, 100, 'sharp', 'square', 0, 48, 6, 4, 1, 'linear'],
    [320, 200, 1920, 1080, 'sharp', '4:3', 240, 0, 1440, 1080, 6, 'linear'],
    [320, 200, 1920, 1080, 'sharp', 'square', 96, 0, 1728, 1080, 6, 'linear'],
    [320, 200, 1920, 1080, 'whole', 'square', 160, 40, 1600, 1000, 1, 'nearest'],
    [320, 200, 1920, 1080, 'whole', '4:3', 320, 40, 1280, 1000, 1, 'nearest'],
    [320, 200, 3840, 2160, 'sharp', '4:3', 480, 0, 2880, 2160, 11, 'linear'],
    [320, 200, 3840, 2160, 'whole', '4:3', 640, 80, 2560, 2000, 1, 'nearest'],
    [320, 200, 1080, 2340, 'sharp', '4:3', 0, 765, 1080, 810, 5, 'linear'],
    [320, 200, 300, 200, 'sharp', '4:3', 16, 0, 267, 200, 1, 'linear'],
    [1920, 1080, 1080, 2340, 'sharp', 'square', 0, 866, 1080, 608, 1, 'linear'],
    [640, 480, 0, 1080, 'sharp', 'square', 0, 0, 0, 0, 1, 'nearest'],
  ];
  for (const [fw, fh, ow, oh, scaling, aspect, x, y, width, height, factor, filter] of cases) {
    assert.deepEqual(placeFrame(fw, fh, ow, oh, scaling, aspect), { x, y, width, height, factor, filter },
                     `${fw}x${fh} in ${ow}x${oh} ${scaling} ${aspect}`);
  }
});
