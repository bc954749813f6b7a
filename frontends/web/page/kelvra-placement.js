// Where the frame goes in the page's canvas and in the browser's full-screen
// view: the same rules as the desktop program's (display/FramePlacement).
// scaling 'sharp' fills the output as far as the picture's shape allows,
// through a nearest-neighbour enlargement by `factor` and linear filtering
// to the exact size; 'whole' keeps whole factors with black bands. aspect
// '4:3' shows the 320x200 and 640x400 frames with pixels 1.2 times taller,
// 'square' square; every other size is square either way.

export const kScalings = ['sharp', 'whole'];
export const kAspects = ['4:3', 'square'];

export function hasTallPixels(width, height) {
  return (width === 320 && height === 200) || (width === 640 && height === 400);
}

// numerator / denominator rounded to the nearest whole number, halves to even.
function roundedQuotient(numerator, denominator) {
  const q = Math.floor(numerator / denominator);
  const twice = 2 * (numerator - q * denominator);
  return twice > denominator || (twice === denominator && q % 2 === 1) ? q + 1 : q;
}

function centre(p, outputWidth, outputHeight) {
  p.x = Math.trunc((outputWidth - p.width) / 2);
  p.y = Math.trunc((outputHeight - p.height) / 2);
  return p;
}

// { x, y, width, height, factor, filter: 'nearest' | 'linear' } in output pixels.
export function placeFrame(frameWidth, frameHeight, outputWidth, outputHeight, scaling, aspect) {
  if (frameWidth < 1 || frameHeight < 1 || outputWidth < 1 || outputHeight < 1) {
    return { x: 0, y: 0, width: 0, height: 0, factor: 1, filter: 'nearest' };
  }
  const tall = aspect === '4:3' && hasTallPixels(frameWidth, frameHeight);
  if (scaling === 'whole') {
    for (let ky = Math.floor(outputHeight / frameHeight); ky >= 1; ky--) {
      const kx = tall ? Math.floor((5 * ky + 3) / 6) : ky;
      if (kx * frameWidth > outputWidth) continue;
      return centre({ width: kx * frameWidth, height: ky * frameHeight, factor: 1, filter: 'nearest' },
                    outputWidth, outputHeight);
    }
  }
  const shapeWidth = frameWidth * (tall ? 5 : 1);
  const shapeHeight = frameHeight * (tall ? 6 : 1);
  const p = {};
  if (outputWidth * shapeHeight <= outputHeight * shapeWidth) {
    p.width = outputWidth;
    p.height = roundedQuotient(outputWidth * shapeHeight, shapeWidth);
  } else {
    p.height = outputHeight;
    p.width = roundedQuotient(outputHeight * shapeWidth, shapeHeight);
  }
  p.width = Math.max(p.width, 1);
  p.height = Math.max(p.height, 1);
  p.factor = Math.max(Math.ceil(p.width / frameWidth), Math.ceil(p.height / frameHeight), 1);
  if (p.factor * frameWidth === p.width && p.factor * frameHeight === p.height) {
    p.factor = 1;  // a whole multiple: nearest neighbour alone is exact
    p.filter = 'nearest';
  } else {
    p.filter = 'linear';
  }
  return centre(p, outputWidth, outputHeight);
}
