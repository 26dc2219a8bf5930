'use strict';
// Colors the X screen itself shows, read from a screenshot that the input
// bridge takes (tests/support/input.js), at Windows screen points.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// What the X screen itself shows, from a screenshot: { width, height,
// color(x, y) -> 'rrggbb' } at Windows screen points.
async function screenImage(input) {
  const file = path.join(os.tmpdir(), `tintaro-shot-${process.pid}-${Date.now()}.ppm`);
  const origin = await input.rootOrigin();
  await input.screenshot(file);
  try {
    return readPpm(fs.readFileSync(file), origin);
  } finally {
    fs.rmSync(file, { force: true });
  }
}

// Colors ('rrggbb') at screen points of the X screen itself, from a screenshot.
async function shownColors(input, points) {
  const image = await screenImage(input);
  return points.map(({ x, y }) => image.color(x, y));
}

// A binary PPM (P6, maxval 255): { width, height, color(x, y) -> 'rrggbb' },
// where (x, y) is counted from `origin`, the point the top-left pixel shows.
function readPpm(buffer, origin = { x: 0, y: 0 }) {
  let at = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(buffer[at]))) at++;
    if (buffer[at] === 0x23) { // a comment
      while (buffer[at] !== 0x0a) at++;
      continue;
    }
    const start = at;
    while (!/\s/.test(String.fromCharCode(buffer[at]))) at++;
    fields.push(buffer.toString('latin1', start, at));
  }
  at++; // the one whitespace byte before the pixels
  const [magic, width, height, max] = [fields[0], Number(fields[1]), Number(fields[2]), Number(fields[3])];
  if (magic !== 'P6' || max !== 255) throw new Error(`not an 8-bit binary PPM: ${fields.join(' ')}`);
  const pixels = at;
  const color = (x, y) => {
    const i = pixels + ((y - origin.y) * width + (x - origin.x)) * 3;
    return buffer.toString('hex', i, i + 3);
  };
  return { width, height, color };
}

module.exports = { screenImage, shownColors, readPpm };
