'use strict';
// Input a pick gets outside its own windows, or before it has a sample:
// before the first tick, and on another monitor before the next tick has
// moved the mask there, or while the display server still shows the window
// beneath it. No button reaches the window beneath; a release picks the pixel
// where it came; Escape ends the pick wherever the keyboard is. The
// low-level hooks that do it are the pick's own and go with it.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const {
  load, usePickerSandbox, startPick, startCovering, completion, waitForMask, tick, moveMouse, previewWindow, workersDeleted,
  waitUntil, TICK_MS,
} = require('./support.js');

const { sim, tintaro } = load();

let running = null;
const sandbox = usePickerSandbox(sim);

const PRIMARY = { left: 0, top: 0, right: 1920, bottom: 1080 };
const LEFT = { left: -1280, top: 0, right: 0, bottom: 1024 };
// An application's window on each monitor, each of its own color.
const APPS = [
  { rect: { left: 200, top: 200, right: 600, bottom: 500 }, color: 0x563412, hex: '123456' },
  { rect: { left: -1000, top: 300, right: -600, bottom: 700 }, color: 0x00ccff, hex: 'ffcc00' },
];

function desk() {
  sim.setMonitors([PRIMARY, LEFT]);
  return APPS.map(({ rect, color }) => {
    sim.fillScreen(rect, color);
    return sim.createWindow({ pid: 4242, rect });
  });
}
const centre = ({ left, top, right, bottom }) => ({ x: (left + right) / 2, y: (top + bottom) / 2 });
const reached = (hwnd) => sim.inputLog({}).filter((r) => r.hwnd === hwnd && r.type !== 'mouseMove');

describe('a click outside the pick\'s windows', () => {
  // [name, what happens before the click]: the mask has no sample yet, or is
  // not under the cursor.
  const cases = [
    ['before the first tick', async () => {
      sim.mouseMove(centre(APPS[0].rect));
      running = startPick(tintaro, { onMouseMoveEnabled: true });
      waitForMask(sim);
      return APPS[0];
    }],
    ['right after the cursor crossed onto another monitor', async () => {
      sim.mouseMove(centre(APPS[0].rect));
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
      moveMouse(sim, centre(APPS[1].rect).x, centre(APPS[1].rect).y);
      assert.deepEqual(sim.getWindow(running.mask).rect, PRIMARY, 'the mask is still on the first monitor');
      return APPS[1];
    }],
  ];
  for (const [name, before] of cases) {
    for (const button of ['left', 'right']) {
      it(`${name}, ${button} button: reaches no window and picks the pixel under the cursor`, async () => {
        const windows = desk();
        const app = await before();
        const under = windows[APPS.indexOf(app)];
        sim.inputLog({ clear: true });
        sim.click(button);
        await completion(running);
        assert.deepEqual(reached(under), [], 'neither the press nor the release reached the window');
        assert.deepEqual(running.events.filter((e) => e.event === 'mouseClick'), [{ event: 'mouseClick', hex: app.hex }]);
        assert.deepEqual(sim.inputLog({}).filter((r) => r.type !== 'mouseMove').map((r) => [r.type, r.blocked]),
          [['buttonDown', true], ['buttonUp', true]]);
        assert.equal(sim.activeWindow() === under, false, 'the window beneath was not activated');
      });
    }
  }

  it('a press taken there whose release comes once a tick has moved the mask under it: the release is taken too and picks', async () => {
    const windows = desk();
    sim.mouseMove(centre(APPS[0].rect));
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    moveMouse(sim, centre(APPS[1].rect).x, centre(APPS[1].rect).y);
    sim.inputLog({ clear: true });
    sim.mouseDown('left');
    sim.waitIdle(10000);
    tick(sim);
    assert.deepEqual(sim.getWindow(running.mask).rect, LEFT, 'the mask is under the cursor now');
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(reached(windows[1]), []);
    assert.deepEqual(reached(running.mask), [], 'the mask saw no release without its press');
    assert.deepEqual(sim.inputLog({}).filter((r) => r.type !== 'mouseMove').map((r) => [r.type, r.blocked]),
      [['buttonDown', true], ['buttonUp', true]]);
    assert.deepEqual(running.events.filter((e) => e.event === 'mouseClick'), [{ event: 'mouseClick', hex: APPS[1].hex }]);
  });

  it('the middle button reaches no window and the pick goes on', async () => {
    const [first] = desk();
    sim.mouseMove(centre(APPS[0].rect));
    running = startPick(tintaro, {});
    waitForMask(sim);
    sim.inputLog({ clear: true });
    sim.click('middle');
    sim.waitIdle(10000);
    assert.deepEqual(reached(first), []);
    assert.equal(running.finished, false);
  });

  it('a press on the mask released on another monitor before the mask moved there picks there', async () => {
    desk();
    sim.mouseMove(centre(APPS[0].rect));
    running = await startCovering(sim, tintaro, {});
    sim.mouseDown('left');
    sim.waitIdle(10000);
    moveMouse(sim, centre(APPS[1].rect).x, centre(APPS[1].rect).y);
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events, [{ event: 'mouseClick', hex: APPS[1].hex }]);
  });

  it('a release whose press came before the pick goes on to the window under it', async () => {
    const windows = desk();
    sim.mouseMove(centre(APPS[1].rect));
    sim.mouseDown('left');
    sim.mouseMove(centre(APPS[0].rect));
    running = startPick(tintaro, {});
    waitForMask(sim);
    // Back over the application on the other monitor, before a tick.
    moveMouse(sim, centre(APPS[1].rect).x, centre(APPS[1].rect).y);
    sim.inputLog({ clear: true });
    sim.mouseUp('left');
    sim.waitIdle(10000);
    assert.deepEqual(reached(windows[1]).map((r) => r.type), ['buttonUp']);
    assert.equal(running.finished, false, 'the application\'s own click does not end the pick');
  });

  it('over the preview: the preview\'s release picks, nothing reaches the window beneath', async () => {
    const [first] = desk();
    sim.mouseMove(centre(APPS[0].rect));
    running = await startCovering(sim, tintaro, {});
    moveMouse(sim, 300, 300);
    const preview = previewWindow(sim);
    // The cursor lands on the preview without a move over the mask.
    sim.mouseMove({ x: preview.rect.left + 5, y: preview.rect.top + 5 });
    sim.waitIdle(10000);
    sim.inputLog({ clear: true });
    sim.click('left');
    await completion(running);
    assert.deepEqual(reached(first), []);
    assert.deepEqual(running.events.map((e) => e.event), ['mouseClick']);
  });
});

// The tick that finds the cursor on another monitor moves the mask there. For
// a few milliseconds the display server still shows the window beneath:
// WindowFromPoint answers the mask while input goes to that window
// (holdInputRouting keeps the stacking as it was before the tick).
describe('input while the display server still shows the window beneath the mask', () => {
  // [name, after the tick: what the user does, the color the click carries]
  const cases = [
    ['a click there', () => sim.click('left'), () => APPS[1].hex],
    ['a right click there', () => sim.click('right'), () => APPS[1].hex],
    // The mask's own release carries the last sample, not the pixel where it
    // comes: a press, a move off the application without a tick, a release.
    ['a press, a move without a tick, the release', () => {
      sim.mouseDown('left');
      sim.waitIdle(10000);
      moveMouse(sim, -1200, 100);
      sim.mouseUp('left');
    }, () => APPS[1].hex],
  ];
  for (const [name, act, hex] of cases) {
    it(`${name}: reaches no other window, activates none, and picks as on the mask`, async () => {
      const windows = desk();
      sim.mouseMove(centre(APPS[0].rect));
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
      sim.holdInputRouting(true);
      try {
        moveMouse(sim, centre(APPS[1].rect).x, centre(APPS[1].rect).y);
        tick(sim);
        assert.equal(sim.windowFromPoint(sim.cursorPos()), running.mask, 'WindowFromPoint answers the mask');
        sim.inputLog({ clear: true });
        act();
        await completion(running, 3000);
      } finally {
        sim.holdInputRouting(false);
      }
      assert.deepEqual(windows.map(reached), [[], []], 'no button reached an application window');
      assert.equal(windows.includes(sim.activeWindow()), false, 'none was activated');
      assert.deepEqual(running.events.filter((e) => e.event === 'mouseClick'), [{ event: 'mouseClick', hex: hex() }]);
    });
  }

  it('a release whose press came before the pick still goes to the window that had the press', async () => {
    const windows = desk();
    sim.mouseMove(centre(APPS[1].rect));
    sim.mouseDown('left');
    sim.mouseMove(centre(APPS[0].rect));
    running = await startCovering(sim, tintaro, {});
    sim.holdInputRouting(true);
    try {
      moveMouse(sim, centre(APPS[1].rect).x, centre(APPS[1].rect).y);
      tick(sim);
      sim.inputLog({ clear: true });
      sim.mouseUp('left');
      sim.waitIdle(10000);
    } finally {
      sim.holdInputRouting(false);
    }
    assert.deepEqual(reached(windows[1]).map((r) => r.type), ['buttonUp']);
    assert.equal(running.finished, false, 'the application\'s own click does not end the pick');
  });
});

describe('Escape while another window has the keyboard', () => {
  it('ends the pick while the mask is the active window and the keys go to another window', async () => {
    const [first] = desk();
    sim.mouseMove(centre(APPS[0].rect));
    running = await startCovering(sim, tintaro, {});
    assert.equal(sim.activeWindow(), running.mask);
    assert.equal(sim.setKeyboardFocus(first), true);
    try {
      sim.inputLog({ clear: true });
      sim.key('A');
      sim.key('Escape');
      await completion(running, 3000);
    } finally {
      sim.setKeyboardFocus(0);
    }
    assert.deepEqual(running.events, []);
    const keys = sim.inputLog({}).filter((r) => r.type === 'keyDown').map((r) => [r.vk, r.hwnd, r.blocked ?? false]);
    assert.deepEqual(keys, [[0x41, first, false], [0x1b, 0, true]], 'other keys reach the window that has the keyboard');
  });

  it('ends the pick, and the key goes no further', async () => {
    const [first] = desk();
    sim.mouseMove(centre(APPS[0].rect));
    running = await startCovering(sim, tintaro, {});
    sim.setActiveWindow(first);
    sim.inputLog({ clear: true });
    sim.key('A');
    sim.key('Escape');
    await completion(running);
    assert.deepEqual(running.events, []);
    const keys = sim.inputLog({}).filter((r) => r.type === 'keyDown').map((r) => [r.vk, r.hwnd, r.blocked ?? false]);
    assert.deepEqual(keys, [[0x41, first, false], [0x1b, 0, true]], 'other keys reach the window that has the keyboard');
  });
});

describe('the hooks', () => {
  it('are installed on a thread of their own for the pick and removed with it', async () => {
    desk();
    running = startPick(tintaro, {});
    const mask = waitForMask(sim);
    const hooks = sim.inputHooks();
    assert.deepEqual(hooks.map((h) => h.kind).sort(), ['WH_KEYBOARD_LL', 'WH_MOUSE_LL']);
    // Not the UI thread: a tick or a paint there must not hold input up.
    const hookThread = hooks[0].tid;
    assert.ok(hooks.every((h) => h.tid === hookThread));
    assert.notEqual(hookThread, sim.getWindow(mask).tid);
    assert.equal(sim.counts().hooks, sandbox.baseline.hooks + 2);
    tick(sim);
    sim.setActiveWindow(mask);
    sim.key('Escape');
    await completion(running);
    assert.ok(sim.waitForNoQueues(10000));
    await workersDeleted(sim, sandbox.baseline);
    assert.deepEqual(sim.inputHooks(), []);
    assert.deepEqual(sim.counts(), { ...sandbox.baseline, classes: 1 });
    assert.deepEqual(sim.callLog({ api: 'UnhookWindowsHookEx' }).map((c) => c.failed), [false, false]);
  });

  it('answer while the UI thread is busy for longer than the system waits for a hook: a click outside the pick still reaches no window', async () => {
    const windows = desk();
    // The system passes input on, and removes the hook, when its thread does
    // not answer in time.
    sim.setLowLevelHooksTimeout(300);
    sim.mouseMove(centre(APPS[0].rect));
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    const ui = sim.getWindow(running.mask).tid;
    // The next tick stops the UI thread inside its first call.
    sim.holdCalls('GetCursorPos', { thread: ui });
    sim.advanceTime(TICK_MS);
    await waitUntil(() => sim.heldCalls() === 1, 'the UI thread inside its tick');
    sim.mouseMove(centre(APPS[1].rect));
    sim.inputLog({ clear: true });
    await new Promise((resolve) => setTimeout(resolve, 600));
    sim.click('left');
    sim.key('Escape');
    await new Promise((resolve) => setTimeout(resolve, 600));
    sim.click('right');
    assert.equal(sim.heldCalls(), 1, 'the UI thread was busy all along');
    assert.deepEqual(reached(windows[1]), [], 'no button reached the window beneath');
    assert.deepEqual(sim.inputLog({}).map((r) => [r.type, r.blocked ?? false]),
      [['buttonDown', true], ['buttonUp', true], ['keyDown', true], ['keyUp', true], ['buttonDown', true], ['buttonUp', true]]);
    assert.equal(sim.inputHooks().length, 2, 'no hook was removed');
    sim.releaseCalls();
    await completion(running);
    assert.deepEqual(running.events.filter((e) => e.event === 'mouseClick'), [{ event: 'mouseClick', hex: APPS[1].hex }]);
  });

  for (const kind of ['WH_MOUSE_LL', 'WH_KEYBOARD_LL']) {
    it(`that cannot be installed (${kind}) leave the pick as it was without them`, async () => {
      const windows = desk();
      sim.failNext('SetWindowsHookExW', { match: kind, error: 5 });
      sim.mouseMove(centre(APPS[0].rect));
      running = startPick(tintaro, {});
      const mask = waitForMask(sim);
      assert.deepEqual(sim.inputHooks().map((h) => h.kind), [kind === 'WH_MOUSE_LL' ? 'WH_KEYBOARD_LL' : 'WH_MOUSE_LL']);
      moveMouse(sim, centre(APPS[1].rect).x, centre(APPS[1].rect).y);
      sim.inputLog({ clear: true });
      sim.click('left');
      sim.waitIdle(10000);
      // Without the mouse hook a click on another monitor before a tick
      // moved the mask there goes through.
      assert.equal(reached(windows[1]).length, kind === 'WH_MOUSE_LL' ? 2 : 0);
      if (kind === 'WH_MOUSE_LL') {
        tick(sim);
        sim.setActiveWindow(mask);
        sim.key('Escape');
      }
      await completion(running);
      assert.deepEqual(running.doneArgs, []);
    });
  }
});
