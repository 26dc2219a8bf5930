#!/usr/bin/env node
// Writes picker/source/pipette.cur: the picker's cursor, a pipette drawn
// diagonally in the upper-left 16x16 pixels of a 32x32 image, its tip at the
// hot spot (0, 15), everything else transparent.
//
// Layout: .cur directory (one entry), BITMAPINFOHEADER, 32x32 BGRA pixels
// bottom-up, then the 1-bit AND mask. The bitmap header gives the height as
// 64 (color image and mask together); the file's directory entry gives the
// image height, 32, which resource compilers (rc, windres) double when they
// write the RT_GROUP_CURSOR entry, so that entry reads 64 as well.
//
//   node scripts/make-cursor.js [output.cur]
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const SIZE = 32;
const HOTSPOT_X = 0;
const HOTSPOT_Y = 15;
const HEADER_BYTES = 40;
const PIXEL_BYTES = SIZE * SIZE * 4;
const MASK_ROW_BYTES = Math.ceil(SIZE / 32) * 4;
const MASK_BYTES = MASK_ROW_BYTES * SIZE;

// [blue, green, red] of each part.
const OUTLINE = [0x20, 0x20, 0x20];
const GLASS = [0xf4, 0xee, 0xe8];
const COLLAR = [0x90, 0x90, 0x90];
const BULB = [0x38, 0x40, 0xc8];

// The pipette's axis runs from the tip (0, 15) to (15, 0). For a pixel centre
// it gives the position along the axis (0 at the tip) and the distance from
// it; each section of the pipette is a band of some half width.
function pipettePixel(x, y) {
  if (x > 15 || y > 15) return null;
  const along = (x - HOTSPOT_X + (HOTSPOT_Y - y)) / 2;
  const across = Math.abs(x - HOTSPOT_X - (HOTSPOT_Y - y)) / 2;
  const sections = [
    { until: 3.5, half: 0.6, fill: OUTLINE },
    { until: 9.5, half: 1.6, fill: GLASS },
    { until: 10.5, half: 2.1, fill: COLLAR },
    { until: 15.5, half: 2.6, fill: BULB },
  ];
  const section = sections.find((s) => along <= s.until);
  if (!section || across > section.half) return null;
  const edge = section.fill !== OUTLINE && across > section.half - 1;
  return edge ? OUTLINE : section.fill;
}

function makeCursor() {
  const entryBytes = HEADER_BYTES + PIXEL_BYTES + MASK_BYTES;
  const file = Buffer.alloc(6 + 16 + entryBytes);
  let o = 0;
  // Directory: reserved, type 2 (cursor), one image.
  o = file.writeUInt16LE(0, o);
  o = file.writeUInt16LE(2, o);
  o = file.writeUInt16LE(1, o);
  // Entry: width, height, colors, reserved, hot spot, size, offset.
  o = file.writeUInt8(SIZE, o);
  o = file.writeUInt8(SIZE, o);
  o = file.writeUInt8(0, o);
  o = file.writeUInt8(0, o);
  o = file.writeUInt16LE(HOTSPOT_X, o);
  o = file.writeUInt16LE(HOTSPOT_Y, o);
  o = file.writeUInt32LE(entryBytes, o);
  o = file.writeUInt32LE(6 + 16, o);
  // BITMAPINFOHEADER.
  o = file.writeUInt32LE(HEADER_BYTES, o);
  o = file.writeInt32LE(SIZE, o);
  o = file.writeInt32LE(SIZE * 2, o);
  o = file.writeUInt16LE(1, o); // planes
  o = file.writeUInt16LE(32, o); // bits per pixel
  o = file.writeUInt32LE(0, o); // BI_RGB
  o = file.writeUInt32LE(PIXEL_BYTES + MASK_BYTES, o);
  o = file.writeInt32LE(0, o);
  o = file.writeInt32LE(0, o);
  o = file.writeUInt32LE(0, o);
  o = file.writeUInt32LE(0, o);

  const pixels = o;
  const mask = pixels + PIXEL_BYTES;
  for (let y = 0; y < SIZE; y++) {
    const row = SIZE - 1 - y; // bottom-up
    for (let x = 0; x < SIZE; x++) {
      const color = pipettePixel(x, y);
      const p = pixels + (row * SIZE + x) * 4;
      if (color) {
        file[p] = color[0];
        file[p + 1] = color[1];
        file[p + 2] = color[2];
        file[p + 3] = 0xff;
      } else {
        // Transparent: zero color, alpha 0, AND bit set.
        file[mask + row * MASK_ROW_BYTES + (x >> 3)] |= 0x80 >> (x & 7);
      }
    }
  }
  return file;
}

module.exports = { makeCursor, pipettePixel, HOTSPOT_X, HOTSPOT_Y };

if (require.main === module) {
  const out = process.argv[2] ||
    path.join(__dirname, '..', 'picker', 'source', 'pipette.cur');
  fs.writeFileSync(out, makeCursor());
}
