'use strict';
// The Wine harness itself: the X screen that input.js drives is the desktop
// that Windows programs see, pointer moves arrive as the Windows cursor
// position, and screenshots land at the Windows path they were asked for;
// timed input reads the screen between its steps, keys can be held, and the
// run's processes are found for their processor time.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const input = require('../../support/input.js');
const { ColorFixture } = require('../../support/color-fixture.js');
const { WindowsFixture, scratchDir } = require('../../support/windows-fixture.js');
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

  it('timed input reads the screen between its steps: when each point first shows its color, null where it never does', async () => {
    const steps = [0, 1].map((i) => ({ at: input.epochNow() + 200 + 50 * i, op: 'move', x: 10 + i, y: 10 }));
    const { sent, seen } = await input.timedInput(steps, {
      points: [
        { step: 1, x: 120, y: 130, color: '00ff00' },
        { step: 0, x: 149, y: 149, color: '02fd01', tolerance: 2 },
        { step: 0, x: 150, y: 130, color: '00ff00', tolerance: 2 },
      ],
      timeout: 300,
    });
    assert.equal(sent.length, 2);
    assert.ok(seen[0] >= sent[1] && seen[0] - sent[1] < 100, `seen from its step on: ${seen[0] - sent[1]} ms`);
    assert.ok(seen[1] >= sent[0] && seen[1] < sent[1], `the second point, from the first step: ${seen[1] - sent[0]} ms`);
    assert.equal(seen[2], null, 'beside the window the screen is not green');
  });

  it('finds the run\'s node.exe, wineserver and X server for their processor time', async () => {
    const times = await input.cpuTimes();
    assert.ok(times.processes.node >= 1, JSON.stringify(times));
    assert.equal(times.processes.wineserver, 1, JSON.stringify(times));
    assert.equal(times.processes.xvfb + times.processes.xorg, 1, JSON.stringify(times));
    assert.equal(times.xserver, times.xvfb + times.xorg);
  });
});

describe('input that reaches another process\'s window', () => {
  let dir;
  let windows;
  before(async () => {
    dir = scratchDir();
    windows = await WindowsFixture.start([{ state: 'normal', left: 300, top: 200, width: 300, height: 200 }], { dir });
  });
  after(async () => {
    if (windows) await windows.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('is counted by the windows fixture: buttons, the wheel and keys, a key held down until it is let go', async () => {
    await input.mouseMove(450, 300);
    const before = await windows.input();
    await input.click(1);
    await input.click(4);
    await input.key('a');
    await input.keyDown('Alt_L');
    const held = await waitFor(async () => {
      const now = await windows.input();
      return now.keys > before.keys + 1 && now;
    }, { timeout: 10000, what: 'the keys to arrive' });
    await input.keyUp('Alt_L');
    assert.deepEqual({ buttons: held.buttons - before.buttons, wheels: held.wheels - before.wheels },
      { buttons: 2, wheels: 1 });
  });
});
