'use strict';
// wine-runs: monitors
// The Windows build of tintaro as a file and as a loaded module: its exports,
// its registration symbol and its cursor resource.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { cursorInfo } = require('../../support/color-fixture.js');
const { PeFile, parseCursorGroup, parseCursorImage, RT_CURSOR, RT_GROUP_CURSOR } = require('../../support/pe-file.js');
const { windowsModulePath } = require('../../modules.js');

const tintaroPath = windowsModulePath('tintaro');

const CURSOR_GROUP_ID = 1010;
const LANG_EN_US = 1033;

describe('the loaded module', () => {
  it('exports exactly startTintaro, stopTintaro and startRegionPick, functions', () => {
    const tintaro = require(tintaroPath);
    assert.deepEqual(Object.keys(tintaro), ['startTintaro', 'stopTintaro', 'startRegionPick']);
    assert.equal(typeof tintaro.startTintaro, 'function');
    assert.equal(typeof tintaro.stopTintaro, 'function');
    assert.equal(typeof tintaro.startRegionPick, 'function');
  });

  // Refused before anything starts, with Node's own codes.
  for (const [options, name, code, message] of [
    [{ showPreview: 'no' }, 'TypeError', 'ERR_INVALID_ARG_TYPE', 'showPreview must be a boolean'],
    [{ previewSize: '80' }, 'TypeError', 'ERR_INVALID_ARG_TYPE', 'previewSize must be a number'],
    [{ magnifier: 1 }, 'RangeError', 'ERR_OUT_OF_RANGE', 'magnifier must be 0 or a whole number from 2 to 16'],
  ]) {
    it(`startTintaro(${JSON.stringify(options)}): a ${name} of code ${code}; the next call is not refused as busy`, () => {
      const tintaro = require(tintaroPath);
      assert.throws(() => tintaro.startTintaro(() => {}, () => {}, options), { name, code, message });
      assert.throws(() => tintaro.startTintaro(() => {}, () => {}, options), { name, code }, 'not busy');
    });
  }
});

describe('the module file', () => {
  const pe = PeFile.load(tintaroPath);

  it('is an x64 image whose only export is the registration constructor', () => {
    assert.equal(pe.machine, 0x8664);
    assert.deepEqual(pe.exportNames(), ['_register_tintaro_']);
  });

  it('holds cursor group 1010 naming one 32x32 cursor image of 4268 bytes', () => {
    const resources = pe.resources();
    const groups = resources.filter((r) => r.type === RT_GROUP_CURSOR);
    assert.deepEqual(groups.map((r) => [r.name, r.lang]), [[CURSOR_GROUP_ID, LANG_EN_US]]);
    const group = parseCursorGroup(groups[0].data);
    assert.equal(group.reserved, 0);
    assert.equal(group.type, 2, 'a cursor directory');
    // The directory gives the height of both masks together.
    // (Its bit count is left to the resource compiler: windres writes 1; the
    // image header below gives the real depth.)
    assert.deepEqual(group.entries.map(({ width, height, planes, bytes, id }) => ({ width, height, planes, bytes, id })),
      [{ width: 32, height: 64, planes: 1, bytes: 4268, id: 1 }]);

    const images = resources.filter((r) => r.type === RT_CURSOR);
    assert.deepEqual(images.map((r) => [r.name, r.lang, r.data.length]), [[1, LANG_EN_US, 4268]]);
  });

  it('has its hot spot at (0, 15), a 32-bit image with its AND mask, drawn in the upper-left 16x16 only', () => {
    const image = pe.resources().find((r) => r.type === RT_CURSOR && r.name === 1);
    const cur = parseCursorImage(image.data);
    assert.deepEqual(
      { x: cur.hotspotX, y: cur.hotspotY, header: cur.headerSize, width: cur.width, height: cur.height, planes: cur.planes, bits: cur.bitCount, compression: cur.compression },
      { x: 0, y: 15, header: 40, width: 32, height: 64, planes: 1, bits: 32, compression: 0 },
    );
    assert.equal(image.data.length, 4 + 40 + 32 * 32 * 4 + 32 * 4);
    const outside = [];
    for (let y = 0; y < 32; y++) {
      for (let x = 0; x < 32; x++) {
        if ((x >= 16 || y >= 16) && cur.alphaAt(x, y) !== 0) outside.push([x, y]);
      }
    }
    assert.deepEqual(outside, [], 'pixels drawn outside the upper-left 16x16');
    assert.ok(cur.alphaAt(0, 15) > 0, 'the pipette tip lies at the hot spot');
  });

  it('gives the system a 32x32 cursor with the hot spot (0, 15)', async () => {
    assert.deepEqual(await cursorInfo(tintaroPath, CURSOR_GROUP_ID), { width: 32, height: 32, hotspotX: 0, hotspotY: 15 });
  });
});
