'use strict';
// The committed picker cursor (picker/source/pipette.cur) is what
// scripts/make-cursor.js writes, and its layout is what the resource compiler
// needs to make cursor group 1010: one 32x32 32-bit image with alpha and an
// AND mask, hot spot (0, 15), drawn only in the upper-left 16x16.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { makeCursor } = require('../../../scripts/make-cursor.js');

const committed = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'picker', 'source', 'pipette.cur'));

function parseCursor(file) {
  const entry = 6;
  const image = file.readUInt32LE(entry + 12);
  const width = file.readInt32LE(image + 4);
  const height = file.readInt32LE(image + 8);
  const pixels = image + file.readUInt32LE(image);
  const maskRow = Math.ceil(width / 32) * 4;
  const mask = pixels + width * (height / 2) * 4;
  const rows = height / 2;
  return {
    type: file.readUInt16LE(2),
    count: file.readUInt16LE(4),
    entry: {
      width: file[entry], height: file[entry + 1],
      hotspot: [file.readUInt16LE(entry + 4), file.readUInt16LE(entry + 6)],
      bytes: file.readUInt32LE(entry + 8),
    },
    header: {
      size: file.readUInt32LE(image), width, height,
      planes: file.readUInt16LE(image + 12), bits: file.readUInt16LE(image + 14),
    },
    fileBytes: file.length,
    // Top-down (x, y) access to the bottom-up rows.
    alpha: (x, y) => file[pixels + ((rows - 1 - y) * width + x) * 4 + 3],
    maskBit: (x, y) => (file[mask + (rows - 1 - y) * maskRow + (x >> 3)] >> (7 - (x & 7))) & 1,
  };
}

describe('picker cursor file', () => {
  it('is the output of scripts/make-cursor.js', () => {
    assert.ok(committed.equals(makeCursor()), 'run node scripts/make-cursor.js and commit the result');
  });

  it('holds one 32x32 32-bit cursor image with its AND mask and hot spot (0, 15)', () => {
    const cur = parseCursor(committed);
    assert.deepEqual(
      { type: cur.type, count: cur.count, entry: cur.entry, header: cur.header, fileBytes: cur.fileBytes },
      {
        type: 2,
        count: 1,
        // The compiler prepends the 4-byte hot spot: a 4268-byte RT_CURSOR.
        entry: { width: 32, height: 32, hotspot: [0, 15], bytes: 40 + 4096 + 128 },
        header: { size: 40, width: 32, height: 64, planes: 1, bits: 32 },
        fileBytes: 6 + 16 + 4264,
      });
  });

  it('draws only in the upper-left 16x16, opaque at the hot spot, and the mask agrees with alpha', () => {
    const cur = parseCursor(committed);
    let drawn = 0;
    for (let y = 0; y < 32; y++) {
      for (let x = 0; x < 32; x++) {
        const alpha = cur.alpha(x, y);
        assert.ok(alpha === 0 || alpha === 0xff, `alpha at ${x},${y} is ${alpha}`);
        assert.equal(cur.maskBit(x, y), alpha === 0 ? 1 : 0, `mask bit at ${x},${y}`);
        if (alpha) {
          drawn++;
          assert.ok(x < 16 && y < 16, `pixel drawn outside the upper-left 16x16 at ${x},${y}`);
        }
      }
    }
    assert.equal(cur.alpha(0, 15), 0xff, 'the tip lies on the hot spot');
    assert.ok(drawn > 30, `a pipette is drawn (${drawn} pixels)`);
  });
});
