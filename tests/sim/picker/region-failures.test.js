'use strict';
// A region pick whose Win32 calls fail: the copy, a dimmed copy, the back
// buffer, the class or an overlay cannot be made. pickRegion rejects with a
// PlatformError naming the call; no overlay stays, every DC and GDI object is
// given back, and the next pick runs. A copy thread that cannot be started
// leaves the copies to the UI thread.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const {
  sim, api, OVERLAY_CLASS, overlays, startRegion, drag, settled, useRegionSandbox, key,
} = require('./region-support.js');
const { runChild, childPrelude, simLibraryPath } = require('./support.js');

const state = useRegionSandbox();

const MONITORS = [
  { left: 0, top: 0, right: 800, bottom: 600, primary: true },
  { left: -640, top: 0, right: 0, bottom: 480 },
];

describe('a call that fails ends the pick with its PlatformError', () => {
  for (const { name, call, rule } of [
    { name: 'the screen copy', call: 'BitBlt', rule: { error: 8 } },
    // The copy's section, then a dimmed copy's, then the back buffer's.
    { name: 'the second monitor\'s dimmed copy', call: 'CreateDIBSection', rule: { skip: 2, error: 14 } },
    { name: 'the back buffer', call: 'CreateDIBSection', rule: { skip: 3, error: 14 } },
    { name: 'the overlay class', call: 'RegisterClassExW', rule: { match: OVERLAY_CLASS, error: 1410 } },
    { name: 'the second overlay', call: 'CreateWindowExW', rule: { match: OVERLAY_CLASS, skip: 1, error: 1406 } },
  ]) {
    it(`${name} (${call})`, async () => {
      sim.setMonitors(MONITORS);
      sim.failNext(call, rule);
      await assert.rejects(api.pickRegion(), (error) => {
        assert.deepEqual([error.message, { ...error }],
          [`${call} failed (GetLastError ${rule.error})`, { code: 'ERR_TINTARO_PLATFORM', syscall: call, errno: rule.error }]);
        return true;
      });
      assert.ok(sim.waitForNoQueues(10000));
      assert.deepEqual(overlays(), []);
      assert.equal(sim.classes().some((c) => c.name === OVERLAY_CLASS), false);
      // Nothing is left busy.
      state.running = startRegion();
      key('Escape');
      assert.equal(await settled(state.running), null);
    });
  }
});

describe('the copy thread cannot be started', () => {
  it('the UI thread takes the copies itself and the pick works as usual', async () => {
    const { code, marks, lines, stderr } = await runChild(`${childPrelude}
      (async () => {
        sim.setMonitors(${JSON.stringify(MONITORS)});
        sim.fillScreen({ left: -640, top: 0, right: 800, bottom: 600 }, 0x204080);
        // Threads started by other threads than the main one: the UI thread
        // (by the worker), then the copy thread (by the UI thread).
        sim.failThreadStart({ count: 1, skip: 1 });
        let selection;
        let args;
        tintaro.startRegionPick((s) => { selection = s; }, (...a) => { args = a; }, { snap: 0 });
        sim.waitForWindow('${OVERLAY_CLASS}', { visible: true, timeoutMs: 10000 });
        sim.waitIdle(10000);
        const overlay = sim.listWindows().find((w) => w.className === '${OVERLAY_CLASS}' && w.rect.left === -640);
        const shown = sim.windowPixels(overlay.hwnd, { left: 10, top: 10, right: 11, bottom: 11 })[0];
        // The hook thread did start: the thread that failed was the copy's.
        const hooks = sim.inputHooks().length;
        for (const [x, y, op] of [[-600, 100, 'down'], [-500, 200, 'move'], [-400, 300, 'up']]) {
          sim.mouseMove({ x, y });
          if (op === 'down') sim.mouseDown('left');
          if (op === 'up') sim.mouseUp('left');
          sim.waitIdle(10000);
        }
        await waitUntil(() => args);
        mark(JSON.stringify({ failures: sim.threadStartFailures(), hooks, shown, bounds: selection.bounds, args: args.length }));
      })();`, { env: { LD_PRELOAD: [process.env.LD_PRELOAD, simLibraryPath].filter(Boolean).join(' ') } });
    assert.equal(code, 0, stderr);
    // startRegionPick writes no progress lines (startTintaro's), options or not.
    assert.deepEqual(lines.filter((l) => !l.startsWith('#')), ['StartTintaro Init']);
    assert.deepEqual(JSON.parse(marks[0]), {
      failures: 1, hooks: 2, shown: 0x102040, bounds: { x: -600, y: 100, width: 201, height: 201 }, args: 0,
    });
  });
});

describe('a region pick after a failed one', () => {
  it('selects as usual', async () => {
    sim.setMonitors(MONITORS);
    sim.failNext('BitBlt', { error: 8 });
    await assert.rejects(api.pickRegion(), { syscall: 'BitBlt' });
    state.running = startRegion({ snap: 0 });
    drag({ x: 100, y: 100 }, { x: 110, y: 120 });
    assert.deepEqual((await settled(state.running)).bounds, { x: 100, y: 100, width: 11, height: 21 });
  });
});
