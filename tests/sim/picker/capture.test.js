'use strict';
// The copy of the screen a pick takes before its mask goes up: how it is
// taken, that samples read it and the mask paints it, how the UI thread's DPI
// awareness decides which pixels it holds, what a copy that cannot be made
// does, and that nothing of it outlives a pick.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const {
  load, usePickerSandbox, workersDeleted, failingPick, startPick, startCovering, completion, eventCount, escapePick,
  moveMouse, waitForMask, tick,
} = require('./support.js');

const { sim, tintaro } = load();

const SRCCOPY = 0x00cc0020;
const CAPTUREBLT = 0x40000000;
// Left of and above the primary monitor, as a second monitor often is.
const LEFT = { left: -1280, top: -200, right: 0, bottom: 824 };
const PRIMARY = { left: 0, top: 0, right: 1920, bottom: 1080, primary: true };

let running = null;
const sandbox = usePickerSandbox(sim);

const calls = (api) => sim.callLog({ api }).map((c) => c.args);

function maskBlits(mask) {
  return sim.drawingLog(mask, {}).filter((d) => d.op === 'bitBlt');
}

describe('the copy', () => {
  it('covers every monitor in one copy, taken before any window of the pick, with its DC released at once', async () => {
    sim.setMonitors([LEFT, PRIMARY]);
    sim.mouseMove({ x: 500, y: 500 });
    running = startPick(tintaro, {});
    waitForMask(sim);
    const log = sim.callLog({}).map((c) => c.api);
    const order = ['EnumDisplayMonitors', 'GetDC', 'CreateCompatibleDC', 'CreateDIBSection', 'SelectObject', 'BitBlt',
      'ReleaseDC', 'CreateWindowExW'];
    const at = order.map((api) => log.indexOf(api));
    assert.deepEqual(at, [...at].sort((a, b) => a - b), `in this order: ${order.join(', ')}`);
    assert.ok(at.every((i) => i >= 0));
    const [screen] = calls('GetDC');
    assert.equal(screen.hwnd, 0);
    // The bounding rectangle of both monitors, top-down, 32 bits per pixel.
    assert.deepEqual(calls('CreateDIBSection').map(({ width, height, bitCount }) => ({ width, height, bitCount })),
      [{ width: 3200, height: -1280, bitCount: 32 }]);
    const [blit] = calls('BitBlt');
    assert.deepEqual({ ...blit, hdc: undefined, src: undefined },
      { hdc: undefined, x: 0, y: 0, cx: 3200, cy: 1280, src: undefined, x1: -1280, y1: -200, rop: SRCCOPY | CAPTUREBLT });
    assert.equal(sim.counts().dcs, sandbox.baseline.dcs + 1, 'only the memory DC stays');
    assert.deepEqual(sim.bitmaps().map(({ width, height }) => ({ width, height })), [{ width: 3200, height: 1280 }]);
  });

  it('samples read the copy: what changes on the screen during the pick is not seen', async () => {
    sim.setMonitors([LEFT, PRIMARY]);
    sim.setScreenColor(0x010101);
    sim.fillScreen({ left: -700, top: -150, right: -600, bottom: -50 }, 0x563412);
    sim.fillScreen({ left: 900, top: 700, right: 1000, bottom: 800 }, 0x0000ff);
    sim.mouseMove({ x: -650, y: -100 });
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    await eventCount(running, 1);
    // Painted over after the copy: the pick keeps showing and reading what was there.
    sim.setScreenColor(0xffffff);
    sim.mouseMove({ x: 950, y: 750 });
    tick(sim);
    await eventCount(running, 2);
    moveMouse(sim, 960, 760);
    tick(sim);
    await eventCount(running, 3);
    moveMouse(sim, 10, 10);
    tick(sim);
    await eventCount(running, 4);
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events.map((e) => e.hex), ['123456', 'ff0000', 'ff0000', '010101', '010101']);
    assert.deepEqual(calls('GetPixel'), [], 'the screen is never read pixel by pixel');
  });

  it('the mask paints its own monitor\'s part of the copy, and the other part when it moves', async () => {
    sim.setMonitors([LEFT, PRIMARY]);
    sim.fillScreen({ left: -10, top: 0, right: 10, bottom: 20 }, 0x00ff00);
    sim.mouseMove({ x: 300, y: 300 });
    running = startPick(tintaro, {});
    const mask = waitForMask(sim);
    // Painted as it is shown, before the first tick.
    const [bitmap] = sim.bitmaps();
    assert.deepEqual(maskBlits(mask), [{ op: 'bitBlt', rect: { left: 0, top: 0, right: 1920, bottom: 1080 },
      bitmap: bitmap.handle, source: { x: 1280, y: 200 } }]);
    // The copy holds the screen: (0, 0) of the primary monitor is green, (-1, 0) too.
    assert.equal(sim.bitmapPixel(bitmap.handle, { x: 1280, y: 200 }), 0x00ff00);
    assert.equal(sim.bitmapPixel(bitmap.handle, { x: 1279, y: 200 }), 0x00ff00);
    assert.equal(sim.bitmapPixel(bitmap.handle, { x: 1290, y: 200 }), 0);
    tick(sim);
    assert.equal(maskBlits(mask).length, 1, 'a tick that leaves the mask where it is does not paint it');
    sim.mouseMove({ x: -300, y: 300 });
    tick(sim);
    assert.deepEqual(maskBlits(mask).slice(1), [{ op: 'bitBlt', rect: { left: 0, top: 0, right: 1280, bottom: 1024 },
      bitmap: bitmap.handle, source: { x: 0, y: 0 } }]);
    assert.deepEqual(sim.getWindow(mask).rect, { left: -1280, top: -200, right: 0, bottom: 824 });
  });
});

describe('DPI awareness of the UI thread at 150 %', () => {
  // Physical (600, 300) is where the pointer is; an unaware thread sees it at
  // (400, 200), and reading the screen there gives the wrong pixel.
  const TRUE_COLOR = 0x563412;
  const WRONG_COLOR = 0x0000ff;
  const cases = [
    { name: 'an unaware host on a platform with both per-monitor contexts', processAwareness: 'unaware', threadCall: 'v2',
      contexts: [-4], aware: 'perMonitorV2', hex: '123456', mask: { left: 0, top: 0, right: 1920, bottom: 1080 } },
    { name: 'an unaware host where only the first per-monitor context is accepted', processAwareness: 'unaware',
      threadCall: 'v1', contexts: [-4, -3], aware: 'perMonitor', hex: '123456',
      mask: { left: 0, top: 0, right: 1920, bottom: 1080 } },
    { name: 'an aware host on a platform without the per-thread call', processAwareness: 'perMonitorV2',
      threadCall: 'none', contexts: [], aware: 'perMonitorV2', hex: '123456', mask: { left: 0, top: 0, right: 1920, bottom: 1080 } },
    // As before the per-thread call: logical positions into physical pixels.
    { name: 'an unaware host on a platform without the per-thread call (the pick runs as it can)',
      processAwareness: 'unaware', threadCall: 'none', contexts: [], aware: 'unaware', hex: 'ff0000',
      mask: { left: 0, top: 0, right: 1920, bottom: 1080 } },
  ];
  for (const { name, processAwareness, threadCall, contexts, aware, hex, mask } of cases) {
    it(name, async () => {
      sim.setDpi({ dpi: 144, processAwareness, threadCall });
      sim.setScreenColor(0x777777);
      sim.fillScreen({ left: 590, top: 290, right: 610, bottom: 310 }, TRUE_COLOR);
      sim.fillScreen({ left: 390, top: 190, right: 410, bottom: 210 }, WRONG_COLOR);
      sim.mouseMove({ x: 600, y: 300 });
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
      await eventCount(running, 1);
      const uiThread = sim.callLog({ api: 'CreateWindowExW' })[0].thread;
      // The UI thread's own calls (the hook thread makes its own).
      const uiContexts = sim.callLog({ api: 'SetThreadDpiAwarenessContext' }).filter((c) => c.thread === uiThread);
      assert.deepEqual(uiContexts.map((c) => c.args.context), contexts);
      assert.equal(sim.threadDpiAwareness(uiThread), aware);
      assert.deepEqual(sim.getWindow(running.mask).rect, mask);
      sim.mouseUp('left');
      await completion(running);
      assert.deepEqual(running.events.map((e) => e.hex), [hex, hex]);
      assert.deepEqual(running.doneArgs, []);
    });
  }

  it('an injected failure of both context calls leaves the thread as it was', async () => {
    sim.setDpi({ dpi: 144, processAwareness: 'unaware', threadCall: 'v2' });
    sim.failNext('SetThreadDpiAwarenessContext', { count: 2, error: 87 });
    sim.fillScreen({ left: 390, top: 190, right: 410, bottom: 210 }, 0x0000ff);
    sim.mouseMove({ x: 600, y: 300 });
    running = await startCovering(sim, tintaro, {});
    assert.equal(sim.threadDpiAwareness(sim.callLog({ api: 'CreateWindowExW' })[0].thread), 'unaware');
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events, [{ event: 'mouseClick', hex: 'ff0000' }]);
  });
});

describe('a copy that cannot be made', () => {
  const failures = [
    ['EnumDisplayMonitors', {}, 1450],
    ['GetDC', { match: '0' }, 1400],
    ['CreateCompatibleDC', {}, 8],
    ['CreateDIBSection', {}, 8],
    ['SelectObject', {}, 87],
    ['BitBlt', {}, 6],
  ];
  for (const [api, options, error] of failures) {
    it(`${api} fails: one Error naming it and its error code, no window, nothing left; the next pick runs`, async () => {
      running = await failingPick(sim, tintaro, api, { ...options, error });
      assert.deepEqual(sim.callLog({ api: 'CreateWindowExW' }), []);
      assert.deepEqual(sim.callLog({ api: 'LoadCursorW' }), []);
      assert.ok(sim.waitForNoQueues(10000));
      await workersDeleted(sim, sandbox.baseline);
      assert.deepEqual(sim.counts(), sandbox.baseline, 'no DC, bitmap, window, class, cursor or event left');

      sim.setScreenColor(0x563412);
      running = await startCovering(sim, tintaro, {});
      sim.mouseUp('left');
      await completion(running);
      assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '123456' }]);
      assert.deepEqual(running.doneArgs, []);
    });
  }
});

describe('over many picks', () => {
  it('every copy is released: DCs, bitmaps and their memory back where they were', async () => {
    sim.setMonitors([LEFT, PRIMARY]);
    sim.setCallLogEnabled(false);
    for (let i = 0; i < 40; i++) {
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: i % 2 === 0 });
      if (i % 3 === 0) {
        sim.mouseUp('left');
        await completion(running);
      } else {
        await escapePick(sim, running);
      }
      running = null;
      assert.ok(sim.waitForNoQueues(10000));
    }
    await workersDeleted(sim, sandbox.baseline);
    const after = sim.counts();
    assert.deepEqual({ ...after, classes: sandbox.baseline.classes }, sandbox.baseline);
    assert.equal(after.bitmapBytes, 0);
  });
});
