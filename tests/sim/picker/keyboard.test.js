'use strict';
// The "keyboard" option: arrows move the cursor by one physical pixel (ten
// with Shift) within the virtual screen, Enter and Space pick the pixel under
// the cursor as a button release does.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const {
  load, usePickerSandbox, startCovering, completion, moveMouse, tick, previewWindow, MASK_CLASS,
} = require('./support.js');

const { sim, tintaro } = load();

let running = null;
usePickerSandbox(sim);

// A cross of one-pixel squares through (640, 400), each of its own color:
// the row varies red with x, the column green with y.
const CENTRE = { x: 640, y: 400 };
function colorAt(x, y) {
  if (y === CENTRE.y && x === CENTRE.x) return 0x777777;
  if (y === CENTRE.y) return ((x - 600) & 0xff) | 0x221100;  // COLORREF 0x00BBGGRR
  if (x === CENTRE.x) return 0x440033 | (((y - 360) & 0xff) << 8);
  return 0x000000;
}
const hexOf = (colorref) => [colorref & 0xff, (colorref >> 8) & 0xff, (colorref >> 16) & 0xff]
  .map((c) => c.toString(16).padStart(2, '0')).join('');

function paintCross() {
  sim.setScreenColor(0);
  for (let d = -12; d <= 12; d++) {
    for (const [x, y] of [[CENTRE.x + d, CENTRE.y], [CENTRE.x, CENTRE.y + d]]) {
      sim.fillScreen({ left: x, top: y, right: x + 1, bottom: y + 1 }, colorAt(x, y));
    }
  }
}

// Presses a key on the mask, with Shift held when asked.
function press(key, { shift = false } = {}) {
  if (shift) sim.keyDown('Shift');
  sim.key(key);
  if (shift) sim.keyUp('Shift');
  sim.waitIdle(10000);
}

async function keyboardPick(start, keys, pickKey = 'Enter', options = { keyboard: true }) {
  moveMouse(sim, start.x, start.y);
  running = await startCovering(sim, tintaro, options);
  sim.setActiveWindow(running.mask);
  for (const [key, shift] of keys) press(key, { shift });
  const cursor = sim.cursorPos();
  press(pickKey);
  await completion(running);
  return cursor;
}

describe('keyboard: arrows', () => {
  const moves = [
    ['Right', [['Right', false]], 1, 0],
    ['Left', [['Left', false]], -1, 0],
    ['Down', [['Down', false]], 0, 1],
    ['Up', [['Up', false]], 0, -1],
    ['Shift+Right', [['Right', true]], 10, 0],
    ['Shift+Left', [['Left', true]], -10, 0],
    ['Shift+Down', [['Down', true]], 0, 10],
    ['Shift+Up', [['Up', true]], 0, -10],
    ['Right, Right, Left', [['Right', false], ['Right', false], ['Left', false]], 1, 0],
    ['Shift+Right then Left', [['Right', true], ['Left', false]], 9, 0],
  ];
  for (const [name, keys, dx, dy] of moves) {
    it(`${name} moves the cursor by (${dx}, ${dy}); Enter picks that pixel at once`, async () => {
      paintCross();
      const cursor = await keyboardPick(CENTRE, keys);
      const x = CENTRE.x + dx;
      const y = CENTRE.y + dy;
      assert.deepEqual(cursor, { x, y });
      assert.deepEqual(running.events, [{ event: 'mouseClick', hex: hexOf(colorAt(x, y)) }]);
      assert.deepEqual(running.doneArgs, []);
    });
  }

  it('moves the preview beside the new cursor position before the next tick', async () => {
    paintCross();
    moveMouse(sim, CENTRE.x, CENTRE.y);
    running = await startCovering(sim, tintaro, { keyboard: true });
    sim.setActiveWindow(running.mask);
    press('Right', { shift: true });
    // Right of and below the cursor, 15 and 5 pixels away.
    const { visible, rect } = previewWindow(sim);
    assert.deepEqual({ visible, left: rect.left, top: rect.top }, { visible: true, left: 665, top: 405 });
    press('Escape');
    await completion(running);
    assert.deepEqual(running.events, []);
  });

  // Two monitors side by side: the virtual screen runs from -1920 to 1920.
  const edges = [
    ['Left at the virtual screen\'s left edge', { x: -1920, y: 500 }, [['Left', true]], { x: -1920, y: 500 }],
    ['Up at the top edge', { x: 10, y: 3 }, [['Up', true]], { x: 10, y: 0 }],
    ['Right near the right edge', { x: 1915, y: 500 }, [['Right', true]], { x: 1919, y: 500 }],
    ['Down at the bottom-right corner', { x: 1919, y: 1079 }, [['Down', false], ['Right', false]], { x: 1919, y: 1079 }],
    ['Left across the monitors\' border', { x: 3, y: 500 }, [['Left', true]], { x: -7, y: 500 }],
  ];
  for (const [name, start, keys, end] of edges) {
    it(`stays on the virtual screen: ${name}`, async () => {
      sim.setMonitors([{ left: -1920, top: 0, right: 0, bottom: 1080 }, { left: 0, top: 0, right: 1920, bottom: 1080, primary: true }]);
      sim.setScreenColor(0x563412);
      const cursor = await keyboardPick(start, keys);
      assert.deepEqual(cursor, end);
      assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '123456' }]);
    });
  }
});

describe('keyboard: picking', () => {
  for (const key of ['Enter', 'Space']) {
    it(`${key} ends the pick with "mouseClick", as a button release does`, async () => {
      paintCross();
      await keyboardPick(CENTRE, [], key, { keyboard: true, onMouseMoveEnabled: true });
      const clicks = running.events.filter((e) => e.event === 'mouseClick');
      assert.deepEqual(clicks, [{ event: 'mouseClick', hex: '777777' }]);
      assert.equal(running.events.at(-1).event, 'mouseClick');
      assert.deepEqual(running.doneArgs, []);
      assert.ok(sim.waitForNoQueues(10000));
      assert.equal(sim.listWindows().filter((w) => w.className === MASK_CLASS).length, 0);
    });
  }

  for (const options of [{}, { keyboard: false }]) {
    it(`without the option (${JSON.stringify(options)}) arrows, Enter and Space do nothing`, async () => {
      paintCross();
      moveMouse(sim, CENTRE.x, CENTRE.y);
      running = await startCovering(sim, tintaro, options);
      sim.setActiveWindow(running.mask);
      for (const key of ['Right', 'Down', 'Enter', 'Space']) press(key);
      tick(sim);
      assert.deepEqual(sim.cursorPos(), CENTRE);
      assert.equal(running.finished, false);
      assert.equal(sim.callLog({ api: 'SetCursorPos' }).length, 0);
      sim.mouseUp('left');
      await completion(running);
      assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '777777' }]);
    });
  }
});
