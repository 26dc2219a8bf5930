'use strict';
// wine-runs: scaled monitors
// The Windows build under Wine: the "keyboard" option over a cross of
// one-pixel windows whose color changes at every pixel. Run at 96 DPI and, by
// npm test, at 144 DPI: the steps are physical pixels at any scale.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const input = require('../../support/input.js');
const { waitFor } = require('../../support/waits.js');
const { startPick, waitForEvents, completion, moveTo, maskUnder, maskGone } = require('../../support/picking.js');
const { pickerDesk } = require('../../support/picker-desk.js');
const { windowsModulePath } = require('../../modules.js');

const tintaro = require(windowsModulePath('tintaro'));

// A cross of one-pixel windows through CENTRE, each of its own color.
const CENTRE = { x: 640, y: 400 };
const REACH = 10;
function colorAt(x, y) {
  if (x === CENTRE.x && y === CENTRE.y) return '777777';
  const hex = (n) => n.toString(16).padStart(2, '0');
  if (y === CENTRE.y) return `${hex(x - CENTRE.x + 0x40)}1122`;
  return `33${hex(y - CENTRE.y + 0x40)}44`;
}
function crossWindows() {
  const windows = [];
  for (let d = -REACH; d <= REACH; d++) {
    windows.push({ left: CENTRE.x + d, top: CENTRE.y, width: 1, height: 1, color: colorAt(CENTRE.x + d, CENTRE.y) });
    if (d !== 0) windows.push({ left: CENTRE.x, top: CENTRE.y + d, width: 1, height: 1, color: colorAt(CENTRE.x, CENTRE.y + d) });
  }
  return windows;
}

const desk = pickerDesk(crossWindows);

describe('the keyboard', () => {
  // Keys are X keysym names: xdotool presses them with the pointer's window
  // focused (the mask).
  const moves = [
    ['Right', ['Right'], 1, 0],
    ['Left', ['Left'], -1, 0],
    ['Down', ['Down'], 0, 1],
    ['Up', ['Up'], 0, -1],
    ['Shift+Right', ['shift+Right'], 10, 0],
    ['Shift+Up', ['shift+Up'], 0, -10],
    ['Shift+Left, then Right', ['shift+Left', 'Right'], -9, 0],
  ];
  for (const [name, keys, dx, dy] of moves) {
    it(`${name} moves the cursor by (${dx}, ${dy}) physical pixels; Enter picks that pixel`, async () => {
      await moveTo(input, desk.fixture, CENTRE.x, CENTRE.y);
      const pick = (desk.current = startPick(tintaro, { keyboard: true, showPreview: false }));
      await maskUnder(desk.fixture, CENTRE.x, CENTRE.y);
      for (const key of keys) await input.key(key);
      const end = { x: CENTRE.x + dx, y: CENTRE.y + dy };
      await waitFor(async () => {
        const pos = await desk.fixture.cursor();
        return pos && pos.x === end.x && pos.y === end.y;
      }, { what: `the cursor at ${end.x},${end.y}` });
      await input.key('Return');
      await completion(pick);
      assert.deepEqual(pick.events.map((e) => [e.event, e.hex]), [['mouseClick', colorAt(end.x, end.y)]]);
      assert.deepEqual(pick.doneArgs, []);
    });
  }

  it('Space picks as a button release does', async () => {
    await moveTo(input, desk.fixture, CENTRE.x, CENTRE.y);
    const pick = (desk.current = startPick(tintaro, { keyboard: true, onMouseMoveEnabled: true }));
    await maskUnder(desk.fixture, CENTRE.x, CENTRE.y);
    await waitForEvents(pick, 1);
    await input.key('space');
    await completion(pick);
    assert.deepEqual(pick.events.at(-1), { ...pick.events.at(-1), event: 'mouseClick', hex: '777777' });
    assert.ok(pick.events.slice(0, -1).every((e) => e.event === 'mouseMove'));
    await maskGone(desk.fixture);
  });

  it('stays on the virtual screen at its top-left corner', async (t) => {
    // The corner of the monitors' bounding rectangle, where a monitor has it.
    const monitors = await desk.fixture.monitors();
    const corner = { x: Math.min(...monitors.map((m) => m.left)), y: Math.min(...monitors.map((m) => m.top)) };
    if (!monitors.some((m) => m.left === corner.x && m.top === corner.y)) {
      t.skip(`no monitor has the virtual screen's corner ${corner.x},${corner.y}`);
      return;
    }
    await moveTo(input, desk.fixture, corner.x + 2, corner.y + 3);
    const pick = (desk.current = startPick(tintaro, { keyboard: true, showPreview: false }));
    await maskUnder(desk.fixture, corner.x + 2, corner.y + 3);
    for (const key of ['shift+Left', 'shift+Up', 'Left']) await input.key(key);
    await waitFor(async () => {
      const pos = await desk.fixture.cursor();
      return pos && pos.x === corner.x && pos.y === corner.y;
    }, { what: `the cursor at ${corner.x},${corner.y}` });
    await input.key('Escape');
    await completion(pick);
    assert.deepEqual(pick.events, []);
  });

  it('without the option, arrows and Enter leave the cursor and the pick alone', async () => {
    await moveTo(input, desk.fixture, CENTRE.x, CENTRE.y);
    const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true }));
    await maskUnder(desk.fixture, CENTRE.x, CENTRE.y);
    for (const key of ['Right', 'shift+Down', 'Return', 'space']) await input.key(key);
    const before = pick.events.length;
    await waitForEvents(pick, before + 3);
    assert.deepEqual(await desk.fixture.cursor(), CENTRE);
    assert.equal(pick.completed, false);
    await input.click(1);
    await completion(pick);
    assert.deepEqual(pick.events.at(-1).hex, '777777');
  });
});
