'use strict';
// The Wine harness itself: the X screen that input.js drives is the desktop
// that Windows programs see, pointer moves arrive as the Windows cursor
// position, and screenshots land at the Windows path they were asked for.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const input = require('../../support/input.js');
const { ColorFixture } = require('../../support/color-fixture.js');
const { waitFor } = require('../../support/waits.js');

describe('input on the Xvfb display', () => {
  let fixture;
  before(async () => {
    fixture = await ColorFixture.start([{ left: 100, top: 100, width: 50, height: 50, color: '00ff00' }]);
  });
  after(async () => {
    if (fixture) await fixture.close();
  });

  it('has the screen size of the Windows desktop', async () => {
    const { width, height } = await input.screenSize();
    assert.deepEqual(await fixture.monitor(0, 0), { left: 0, top: 0, right: width, bottom: height });
  });

  it('moves the Windows cursor', async () => {
    const { width, height } = await input.screenSize();
    for (const [x, y] of [[0, 0], [321, 123], [width - 1, height - 1]]) {
      await input.mouseMove(x, y);
      const seen = await waitFor(async () => {
        const at = await fixture.cursor();
        return at && at.x === x && at.y === y && at;
      }, { timeout: 10000, what: `cursor at ${x},${y}` }).catch(async () => fixture.cursor());
      assert.deepEqual(seen, { x, y });
    }
  });

  it('writes a screenshot of the whole screen to a Windows path', async () => {
    const file = path.join(os.tmpdir(), `harness-shot-${process.pid}.png`);
    try {
      assert.equal(await input.screenshot(file), file);
      const png = fs.readFileSync(file);
      assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
      const { width, height } = await input.screenSize();
      assert.deepEqual({ width: png.readUInt32BE(16), height: png.readUInt32BE(20) }, { width, height });
    } finally {
      fs.rmSync(file, { force: true });
    }
  });
});
