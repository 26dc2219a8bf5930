'use strict';
// The package's Promise layer (picker/layer.js) over the simulation build:
// pickColor runs one pick and settles with its outcome.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { load, usePickerSandbox, waitForMask, tick, moveMouse, waitUntil, outcome, MASK_CLASS } = require('./support.js');
const { simPackage } = require('../../modules.js');

const { sim, tintaro } = load();
const { pickColor, startTintaro, stopTintaro } = simPackage('tintaro');

function pressEscape() {
  const mask = sim.waitForWindow(MASK_CLASS, { timeoutMs: 10000 });
  if (!mask) return;
  sim.setActiveWindow(mask);
  sim.key('Escape');
}

let running = null;
usePickerSandbox(sim, {
  end: async () => {
    if (running && !running.settled) {
      pressEscape();
      await running.done;
    }
    running = null;
  },
});

describe('pickColor', () => {
  it('resolves with the clicked color and gives each sample to onMove as its color text', async () => {
    // The pick samples the screen as it was when it started.
    sim.setScreenColor(0x563412);
    sim.fillScreen({ left: 200, top: 200, right: 400, bottom: 400 }, 0x0000ff);
    sim.mouseMove({ x: 640, y: 400 });
    const moves = [];
    running = outcome(pickColor({ showText: true }, (hex) => moves.push(hex)));
    waitForMask(sim);
    tick(sim);
    await waitUntil(() => moves.length >= 1, 'a mouse-move color');
    moveMouse(sim, 300, 300);
    tick(sim);
    await waitUntil(() => moves.includes('ff0000'), 'the new color');
    sim.mouseUp('left');
    await running.done;
    assert.deepEqual(running, { settled: true, value: 'ff0000', done: running.done });
    assert.ok(moves.every((hex) => hex === '123456' || hex === 'ff0000'), moves.join());
  });

  it('asks for no mouse-move events without onMove', async () => {
    sim.setScreenColor(0x102030);
    running = outcome(pickColor({ onMouseMoveEnabled: true }));
    waitForMask(sim);
    tick(sim, 3);
    // Forwarded samples would wake the worker; none are asked for.
    assert.equal(sim.callLog({ api: 'SetEvent' }).length, 0);
    sim.mouseUp('left');
    await running.done;
    assert.equal(running.value, '302010');
  });

  for (const withOnMove of [false, true]) {
    it(`resolves with null after Escape (onMove ${withOnMove ? 'given' : 'not given'})`, async () => {
      running = outcome(pickColor(undefined, withOnMove ? () => {} : undefined));
      waitForMask(sim);
      tick(sim, 2);
      pressEscape();
      await running.done;
      assert.equal(running.error, undefined);
      assert.equal(running.value, null);
    });
  }

  it('rejects with a clear Error while another pick runs, and the running pick goes on', async () => {
    running = outcome(pickColor(null));
    waitForMask(sim);
    const second = outcome(pickColor());
    await second.done;
    assert.ok(second.error instanceof Error);
    assert.equal(second.error.code, 'ERR_TINTARO_BUSY');
    assert.equal(second.error.message, 'pickColor: another pick is running in this process');
    assert.equal(startTintaro(() => {}, () => {}), undefined, 'the native call is refused as well');
    tick(sim);
    sim.mouseUp('left');
    await running.done;
    assert.equal(typeof running.value, 'string');
    // Once it is over, the next pick starts.
    running = outcome(pickColor());
    waitForMask(sim);
  });

  it('rejects with the picker\'s own Error', async () => {
    sim.failNext('RegisterClassExW', { match: MASK_CLASS, error: 1410 });
    running = outcome(pickColor({}, () => {}));
    await running.done;
    assert.ok(running.error instanceof Error);
    assert.equal(running.error.message, 'RegisterClassExW failed (GetLastError 1410)');
    assert.deepEqual({ code: running.error.code, syscall: running.error.syscall, errno: running.error.errno },
      { code: 'ERR_TINTARO_PLATFORM', syscall: 'RegisterClassExW', errno: 1410 });
  });

  const wrong = [
    ['a wrong-typed option', [{ showPreview: 'false' }], /boolean/],
    ['options that are not an object', [5], /options must be an object/],
    ['onMove that is not a function', [{}, 'log'], /onMove must be a function/],
  ];
  for (const [what, args, message] of wrong) {
    it(`rejects with a TypeError for ${what} and starts nothing`, async () => {
      const promise = pickColor(...args);
      assert.ok(promise instanceof Promise);
      await assert.rejects(promise, (error) => error instanceof TypeError && message.test(error.message) && error.code === 'ERR_INVALID_ARG_TYPE');
      assert.deepEqual(sim.callLog({ api: 'RegisterClassExW' }), []);
      running = outcome(pickColor());
      waitForMask(sim);
    });
  }

  it('rejects after the pick with what onMove threw; the pick goes on until the click', async () => {
    const thrown = new Error('listener bug');
    let calls = 0;
    running = outcome(pickColor({}, () => { calls += 1; throw thrown; }));
    waitForMask(sim);
    tick(sim, 3);
    await waitUntil(() => calls >= 1, 'the first onMove call');
    assert.equal(running.settled, false);
    assert.ok(sim.getWindow(sim.waitForWindow(MASK_CLASS, { timeoutMs: 1000 })), 'the mask is still up');
    sim.mouseUp('left');
    await running.done;
    assert.equal(running.error, thrown);
    assert.equal(calls, 1, 'onMove is not called again after it threw');
  });

  it('leaves the module\'s startTintaro and stopTintaro unchanged beside it', () => {
    assert.equal(startTintaro, tintaro.startTintaro);
    assert.equal(stopTintaro, tintaro.stopTintaro);
  });

  it('resolves with null when stopTintaro ends the pick', async () => {
    running = outcome(pickColor());
    waitForMask(sim);
    assert.equal(stopTintaro(), true);
    await running.done;
    assert.deepEqual({ error: running.error, value: running.value }, { error: undefined, value: null });
  });

  it('turns the keyboard on unless it is asked off', async () => {
    const picks = [[undefined, 1], [{ keyboard: false }, 0], [{ keyboard: true }, 1]];
    for (const [options, moved] of picks) {
      moveMouse(sim, 300, 300);
      running = outcome(pickColor(options));
      sim.setActiveWindow(waitForMask(sim));
      sim.key('Right');
      sim.waitIdle(10000);
      assert.deepEqual(sim.cursorPos(), { x: 300 + moved, y: 300 }, JSON.stringify(options));
      pressEscape();
      await running.done;
    }
  });
});

describe('pickColor with a signal', () => {
  // What the pick is aborted with: the signal's own reason, an AbortError
  // DOMException unless abort() was given one.
  const reasons = [
    ['abort() without a reason', undefined, (e) => e instanceof DOMException && e.name === 'AbortError'],
    ['abort(reason)', new Error('hotkey pressed again'), (e) => e.message === 'hotkey pressed again'],
    ['AbortSignal.timeout', 'timeout', (e) => e instanceof DOMException && e.name === 'TimeoutError'],
  ];
  for (const [name, reason, expected] of reasons) {
    it(`an abort during the pick ends it and rejects with the reason (${name}); a new pick starts`, async () => {
      const controller = new AbortController();
      const signal = reason === 'timeout' ? AbortSignal.timeout(20) : controller.signal;
      running = outcome(pickColor({ signal }, () => {}));
      waitForMask(sim);
      tick(sim);
      if (reason !== 'timeout') controller.abort(reason);
      await running.done;
      assert.ok(expected(running.error), String(running.error));
      assert.equal(running.error, signal.reason);
      assert.ok(sim.waitForNoQueues(10000));
      running = outcome(pickColor());
      waitForMask(sim);
      tick(sim);
      sim.mouseUp('left');
      await running.done;
      assert.equal(typeof running.value, 'string');
    });
  }

  it('an abort from inside onMove ends the pick the same way', async () => {
    const controller = new AbortController();
    running = outcome(pickColor({ signal: controller.signal }, () => controller.abort()));
    waitForMask(sim);
    tick(sim);
    await running.done;
    assert.equal(running.error, controller.signal.reason);
  });

  it('an already-aborted signal rejects with its reason and starts nothing', async () => {
    const reason = new Error('too late');
    const promise = pickColor({ signal: AbortSignal.abort(reason) });
    await assert.rejects(promise, (error) => error === reason);
    assert.deepEqual(sim.callLog({ api: 'CreateEventW' }), []);
    assert.equal(stopTintaro(), false);
  });

  it('a signal aborted by a getter of the options rejects before anything starts', async () => {
    const controller = new AbortController();
    const options = { signal: controller.signal, get showText() { controller.abort(); return false; } };
    await assert.rejects(pickColor(options), (error) => error === controller.signal.reason);
    assert.deepEqual(sim.callLog({ api: 'CreateEventW' }), []);
  });

  it('a signal aborted after the click changes nothing', async () => {
    const controller = new AbortController();
    sim.setScreenColor(0x563412);
    running = outcome(pickColor({ signal: controller.signal }));
    waitForMask(sim);
    tick(sim);
    sim.mouseUp('left');
    await running.done;
    controller.abort();
    assert.equal(running.value, '123456');
  });

  for (const signal of [null, {}, 'abort']) {
    it(`rejects with a TypeError for signal ${JSON.stringify(signal)} and starts nothing`, async () => {
      await assert.rejects(pickColor({ signal }), { name: 'TypeError', message: 'pickColor: options.signal must be an AbortSignal', code: 'ERR_INVALID_ARG_TYPE' });
      assert.deepEqual(sim.callLog({ api: 'CreateEventW' }), []);
    });
  }
});
