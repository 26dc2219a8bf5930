'use strict';
// pickRegion on three simulated monitors (one left of the primary, one above
// it): what a drag, a click on a window and a click on no window select, in
// physical pixels; snapping, Alt, aspectRatio and exclude; the keyboard
// alone; the ways a pick is cancelled; one pick per process for colors and
// regions together; and no input reaching another process's window.

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');

const {
  sim, tintaro, api, OVERLAY_CLASS, OTHER_PID, outcome, idle, overlays, startRegion, move, down, up, key, keyDown,
  keyUp, drag, settled, otherWindow, useRegionSandbox,
} = require('./region-support.js');
const { MASK_CLASS, waitUntil } = require('./support.js');

const MONITORS = [
  { left: 0, top: 0, right: 1280, bottom: 800, work: { left: 0, top: 0, right: 1280, bottom: 760 }, primary: true },
  { left: -1024, top: 0, right: 0, bottom: 768 },
  { left: 0, top: -900, right: 1600, bottom: 0 },
];
const NAMES = ['\\\\.\\DISPLAY1', '\\\\.\\DISPLAY2', '\\\\.\\DISPLAY3'];

const box = (r) => ({ x: r.left, y: r.top, width: r.right - r.left, height: r.bottom - r.top });

// The monitor as the selection reports it.
function monitorRecord(index) {
  const m = MONITORS[index];
  return {
    bounds: box(m), workArea: box(m.work ?? m), dpi: 96, scale: 1, primary: index === 0, name: NAMES[index],
  };
}

const state = useRegionSandbox();

beforeEach(() => {
  sim.setMonitors(MONITORS);
  sim.fillScreen({ left: -1024, top: -900, right: 1600, bottom: 800 }, 0x336699);
});

// A window of another process on the primary monitor whose visible frame
// lies inside its rectangle, as with an invisible resize border.
const RECT = { left: 200, top: 150, right: 600, bottom: 450 };
const FRAME = { left: 208, top: 150, right: 592, bottom: 442 };

describe('a drag selects the pixels from the pressed one to the released one', () => {
  for (const [index, m] of MONITORS.entries()) {
    it(`on monitor ${index} at ${m.left},${m.top}, in both directions`, async () => {
      const a = { x: m.left + 100, y: m.top + 50 };
      const b = { x: m.left + 300, y: m.top + 250 };
      for (const [from, to] of [[a, b], [b, a]]) {
        state.running = startRegion();
        drag(from, to, { via: [{ x: from.x + 20, y: from.y + 20 }] });
        assert.deepEqual(await settled(state.running), {
          kind: 'region', bounds: { x: a.x, y: a.y, width: 201, height: 201 }, monitor: monitorRecord(index),
          window: null,
        });
      }
    });
  }

  for (const { name, monitor, from, to, bounds } of [
    { name: 'onto the primary and below the left monitor', monitor: 1, from: { x: -200, y: 300 }, to: { x: 500, y: 790 },
      bounds: { x: -200, y: 300, width: 200, height: 468 } },
    { name: 'above the top monitor', monitor: 2, from: { x: 700, y: -100 }, to: { x: 650, y: -2000 },
      bounds: { x: 650, y: -900, width: 51, height: 801 } },
    { name: 'left of the left monitor', monitor: 1, from: { x: -1000, y: 100 }, to: { x: -5000, y: 120 },
      bounds: { x: -1024, y: 100, width: 25, height: 21 } },
  ]) {
    it(`past a monitor's edge stops at it: ${name}`, async () => {
      state.running = startRegion({ snap: 0 });
      // The cursor leaves the monitor where the press was; the simulation
      // lets it go anywhere, as a display server may.
      drag(from, to);
      const selected = await settled(state.running);
      assert.deepEqual(selected.bounds, bounds);
      assert.deepEqual(selected.monitor, monitorRecord(monitor));
    });
  }
});

describe('a click', () => {
  it('on a window of another process selects it: its frame, its source id and owner', async () => {
    const hwnd = otherWindow({ rect: RECT, frame: FRAME, title: 'Notes — draft', className: 'NotesMain' });
    state.running = startRegion();
    move(400, 300);
    down();
    // Within the drag distance (4 px at 96 DPI) it stays a click.
    move(404, 296);
    up();
    assert.deepEqual(await settled(state.running), {
      kind: 'window',
      bounds: box(FRAME),
      monitor: monitorRecord(0),
      window: {
        sourceId: `window:${hwnd}:0`, handle: hwnd, title: 'Notes — draft', className: 'NotesMain', frame: box(FRAME),
        owner: { pid: OTHER_PID, name: 'other.exe' },
      },
    });
  });

  it('takes the topmost offered window at the press, passing over hidden, cloaked and untitled ones', async () => {
    const back = otherWindow({ rect: RECT, title: 'Back' });
    otherWindow({ rect: RECT, title: '' });
    const hidden = otherWindow({ rect: RECT, title: 'Hidden' });
    sim.setWindow(hidden, { visible: false });
    otherWindow({ rect: RECT, title: 'Cloaked' });
    sim.setWindow(sim.listWindows()[0].hwnd, { cloaked: 2 });
    state.running = startRegion();
    move(300, 300);
    down();
    up();
    const selected = await settled(state.running);
    assert.equal(selected.window.handle, back);
  });

  it('on a window reaching onto another monitor reports the monitor with most of it', async () => {
    otherWindow({ rect: { left: -900, top: 100, right: 100, bottom: 300 } });
    state.running = startRegion();
    move(50, 200);
    down();
    up();
    const selected = await settled(state.running);
    assert.equal(selected.kind, 'window');
    assert.deepEqual(selected.bounds, { x: -900, y: 100, width: 1000, height: 200 });
    assert.deepEqual(selected.monitor, monitorRecord(1));
  });

  for (const [index, m] of MONITORS.entries()) {
    it(`on no window selects the monitor: monitor ${index}`, async () => {
      otherWindow({ rect: RECT });
      state.running = startRegion();
      move(m.right - 5, m.bottom - 5);
      down();
      move(m.right - 2, m.bottom - 8);
      up();
      assert.deepEqual(await settled(state.running), {
        kind: 'monitor', bounds: box(m), monitor: monitorRecord(index), window: null,
      });
    });
  }

  it('beyond the drag distance is a drag, also over a window', async () => {
    otherWindow({ rect: RECT });
    state.running = startRegion({ snap: 0 });
    drag({ x: 400, y: 300 }, { x: 405, y: 300 });
    assert.deepEqual(await settled(state.running).then((s) => [s.kind, s.bounds]),
      ['region', { x: 400, y: 300, width: 6, height: 1 }]);
  });
});

describe('snapping', () => {
  const outside = { x: FRAME.left - 3, y: FRAME.top - 3 };
  const inside = { x: FRAME.right - 1 - 3, y: FRAME.bottom - 1 - 3 };

  it('a drag from 3 px outside a frame\'s top-left to 3 px inside its bottom-right selects exactly the frame', async () => {
    otherWindow({ rect: RECT, frame: FRAME });
    state.running = startRegion();
    drag(outside, inside, { via: [{ x: 300, y: 300 }] });
    const selected = await settled(state.running);
    assert.deepEqual([selected.kind, selected.bounds, selected.window], ['region', box(FRAME), null]);
  });

  it('to monitor edges within the distance, scaled from logical pixels', async () => {
    state.running = startRegion({ snap: 12 });
    drag({ x: -1024 + 12, y: 11 }, { x: -1 - 12, y: 767 - 13 });
    assert.deepEqual((await settled(state.running)).bounds, { x: -1024, y: 0, width: 1024, height: 768 - 13 });
  });

  for (const { name, options, hold, focus } of [
    { name: 'Alt held during the drag', options: {}, hold: 'Alt' },
    { name: 'the right Alt held, the keyboard on another process\'s window', options: {}, hold: 0xa5, focus: true },
    { name: 'snap 0', options: { snap: 0 } },
  ]) {
    it(`is off with ${name}`, async () => {
      const hwnd = otherWindow({ rect: RECT, frame: FRAME });
      state.running = startRegion(options);
      if (focus) sim.setKeyboardFocus(hwnd);
      sim.inputLog({ clear: true });
      if (hold) keyDown(hold);
      drag(outside, inside);
      assert.deepEqual((await settled(state.running)).bounds,
        { x: outside.x, y: outside.y, width: inside.x - outside.x + 1, height: inside.y - outside.y + 1 });
      // During the pick Alt reached no window: alone it would open the menu
      // of the one with the keyboard. (Its release comes after the pick.)
      assert.deepEqual(sim.inputLog().filter((r) => r.type.startsWith('key') && !r.blocked), []);
      if (hold) keyUp(hold);
    });
  }

  it('Alt counts for each move: released before the last, the corner snaps again', async () => {
    otherWindow({ rect: RECT, frame: FRAME });
    state.running = startRegion();
    move(outside.x, outside.y);
    down();
    keyDown('Alt');
    move(300, 300);
    keyUp('Alt');
    move(inside.x, inside.y);
    up();
    // The press was snapped (Alt was up), and so is the last move.
    assert.deepEqual((await settled(state.running)).bounds, box(FRAME));
  });
});

describe('aspectRatio', () => {
  for (const { ratio, from, to, bounds } of [
    { ratio: 2, from: { x: 100, y: 100 }, to: { x: 300, y: 400 }, bounds: { x: 100, y: 100, width: 602, height: 301 } },
    { ratio: 16 / 9, from: { x: 600, y: 300 }, to: { x: 200, y: 250 }, bounds: { x: 200, y: 75, width: 401, height: 226 } },
    // Too wide for the room to the monitor's right edge: shrunk to fit.
    { ratio: 4, from: { x: 1000, y: 100 }, to: { x: 1100, y: 300 }, bounds: { x: 1000, y: 100, width: 280, height: 70 } },
  ]) {
    it(`${ratio.toFixed(3)} from ${from.x},${from.y} to ${to.x},${to.y}`, async () => {
      state.running = startRegion({ aspectRatio: ratio, snap: 0 });
      drag(from, to);
      assert.deepEqual((await settled(state.running)).bounds, bounds);
    });
  }
});

describe('exclude', () => {
  it('leaves the windows it names out: a click there selects what lies under them', async () => {
    const front = otherWindow({ rect: RECT, title: 'Front' });
    const back = otherWindow({ rect: { left: 300, top: 200, right: 500, bottom: 400 }, title: 'Back' });
    sim.setWindow(front, { place: 'top' });
    for (const { exclude, expected } of [
      { exclude: [`window:${front}:0`], expected: back },
      // The forms velquist reads: the middle field as atoi reads it, a
      // handle's short form (its slot, no uniqueness count) or with 0xFFFF.
      { exclude: [`window: +${front}:7`, `screen:${back}:0`], expected: null },
      { exclude: [`window:${front & 0xffff}:0`, `window:${(back & 0xffff) | 0xffff0000}:0`], expected: null },
      // Another uniqueness count in the slot names another window.
      { exclude: [`window:${(front & 0xffff) | 0x50000}:0`], expected: front },
      { exclude: [], expected: front },
    ]) {
      state.running = startRegion({ exclude });
      move(400, 300);
      down();
      up();
      const selected = await settled(state.running);
      assert.equal(selected.window?.handle ?? null, expected, JSON.stringify(exclude));
    }
  });
});

describe('the keyboard alone', () => {
  it('selects a region: Enter, Shift+arrows, an arrow, Enter', async () => {
    move(400, 400);
    state.running = startRegion({ snap: 0 });
    key('Enter');
    keyDown('Shift');
    for (let i = 0; i < 5; i++) key('Right');
    keyUp('Shift');
    key('Down');
    key('Space');
    assert.deepEqual(await settled(state.running).then((s) => [s.kind, s.bounds]),
      ['region', { x: 400, y: 400, width: 51, height: 2 }]);
    assert.deepEqual(sim.cursorPos(), { x: 450, y: 401 });
  });

  it('selects a window and a monitor, across monitors', async () => {
    const hwnd = otherWindow({ rect: RECT });
    move(205, 300);
    state.running = startRegion();
    key('Space');
    key('Enter');
    assert.equal((await settled(state.running)).window.handle, hwnd);
    move(3, 300);
    state.running = startRegion();
    // Left of the primary: the left monitor.
    for (let i = 0; i < 5; i++) key('Left');
    key('Enter');
    key('Enter');
    assert.deepEqual(await settled(state.running).then((s) => [s.kind, s.monitor.name]), ['monitor', NAMES[1]]);
  });

  it('does nothing with keyboard: false but Escape', async () => {
    move(400, 400);
    state.running = startRegion({ keyboard: false });
    key('Enter');
    key('Right');
    key('Enter');
    assert.deepEqual(sim.cursorPos(), { x: 400, y: 400 });
    assert.equal(state.running.settled, false);
    key('Escape');
    assert.equal(await settled(state.running), null);
  });
});

describe('cancelling', () => {
  for (const { name, cancel } of [
    { name: 'Escape, with the keyboard on another process\'s window', cancel: () => {
      sim.setKeyboardFocus(otherWindow({ rect: RECT }));
      key('Escape');
    } },
    { name: 'Escape in the middle of a drag', cancel: () => {
      move(100, 100);
      down();
      move(300, 300);
      key('Escape');
    } },
    { name: 'the right button', cancel: () => {
      move(300, 300);
      down('right');
      up('right');
    } },
    { name: 'the right button during a drag', cancel: () => {
      move(100, 100);
      down();
      move(300, 300);
      down('right');
      up('right');
    } },
    { name: 'stopTintaro', cancel: () => assert.equal(api.stopTintaro(), true) },
  ]) {
    it(`${name} resolves null`, async () => {
      state.running = startRegion();
      cancel();
      idle();
      assert.equal(await settled(state.running), null);
      assert.deepEqual(overlays(), []);
      // The right button's release was the pick's too.
      assert.deepEqual(sim.inputLog().filter((r) => r.button === 'right' && !r.blocked), []);
      sim.mouseUp('left');
    });
  }

  it('the signal: rejects with its reason, at once and starting nothing when it has already aborted', async () => {
    const reason = new Error('enough');
    const aborted = AbortSignal.abort(reason);
    sim.clearCallLog();
    await assert.rejects(api.pickRegion({ signal: aborted }), (e) => e === reason);
    assert.deepEqual(sim.callLog({ api: 'CreateWindowExW' }), []);

    const controller = new AbortController();
    state.running = startRegion({ signal: controller.signal });
    controller.abort(reason);
    await state.running.done;
    assert.equal(state.running.error, reason);
    assert.deepEqual(overlays(), []);
  });
});

describe('one pick per process', () => {
  it('refuses a color pick and a region pick while a region pick runs, and a region pick while a color pick does', async () => {
    state.running = startRegion();
    for (const attempt of [() => api.pickRegion(), () => api.pickColor()]) {
      await assert.rejects(attempt(), (e) => e.code === 'ERR_TINTARO_BUSY' && /another pick is running/.test(e.message));
    }
    assert.equal(tintaro.startTintaro(() => {}, () => {}), undefined);
    assert.equal(tintaro.startRegionPick(() => {}, () => {}), undefined);
    key('Escape');
    assert.equal(await settled(state.running), null);

    const color = outcome(api.pickColor());
    sim.waitForWindow(MASK_CLASS, { timeoutMs: 10000 });
    idle();
    await assert.rejects(api.pickRegion(), (e) => e.code === 'ERR_TINTARO_BUSY' && /^pickRegion:/.test(e.message));
    assert.equal(tintaro.startRegionPick(() => {}, () => {}), undefined);
    assert.equal(sim.listWindows().some((w) => w.className === OVERLAY_CLASS), false);
    key('Escape');
    await color.done;
    assert.equal(color.value, null);
    // Free again.
    state.running = startRegion();
    key('Escape');
    assert.equal(await settled(state.running), null);
  });
});

describe('input during the pick', () => {
  // The UI thread held inside its first overlay's creation: the pick has
  // returned, nothing of it shows yet.
  async function beforeTheOverlays(then) {
    const hwnd = otherWindow({ rect: RECT });
    move(300, 300);
    sim.inputLog({ clear: true });
    sim.holdCalls('CreateWindowExW', { match: OVERLAY_CLASS });
    state.running = outcome(api.pickRegion());
    // The hooks are in place when pickRegion returns.
    assert.deepEqual(sim.inputHooks().map((h) => h.kind).sort(), ['WH_KEYBOARD_LL', 'WH_MOUSE_LL']);
    await waitUntil(() => sim.heldCalls() === 1, 'the UI thread inside CreateWindowExW');
    then();
    sim.releaseCalls();
    await state.running.done;
    assert.deepEqual(sim.inputLog().filter((r) => r.hwnd === hwnd), []);
    return hwnd;
  }

  it('a click as soon as pickRegion has returned is the pick\'s: it selects the window under it', async () => {
    const hwnd = await beforeTheOverlays(() => {
      sim.mouseDown('left');
      sim.mouseUp('left');
    });
    assert.equal(state.running.value.window.handle, hwnd);
  });

  it('an Escape as soon as pickRegion has returned ends it with null', async () => {
    await beforeTheOverlays(() => sim.key('Escape'));
    assert.equal(state.running.value, null);
    assert.deepEqual(overlays(), []);
  });

  it('reaches no other window, from the first moment: buttons over it are taken, keys go to the overlay', async () => {
    const hwnd = otherWindow({ rect: RECT });
    move(300, 300);
    sim.inputLog({ clear: true });
    state.running = startRegion();
    down('middle');
    up('middle');
    key('A');
    drag({ x: 300, y: 300 }, { x: 500, y: 400 });
    await settled(state.running);
    const reached = sim.inputLog().filter((r) => r.hwnd === hwnd && r.type !== 'mouseMove');
    assert.deepEqual(reached, []);
    const taken = sim.inputLog().filter((r) => r.blocked).map((r) => `${r.type} ${r.button}`);
    assert.deepEqual(taken, ['buttonDown middle', 'buttonUp middle', 'buttonDown left', 'buttonUp left']);
  });
});
