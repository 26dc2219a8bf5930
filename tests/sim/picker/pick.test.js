'use strict';
// Whole picks: the windows, classes, timer and cursor the UI thread makes, how
// clicks, Escape and other input end (or do not end) a pick, the events and
// completion the script sees, and the teardown.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const {
  load, usePickerSandbox, startPick, startCovering, completion, eventCount, escapePick, moveMouse,
  previewWindow, waitForMask, tick, runChild, childPrelude, workersDeleted, MASK_CLASS, PREVIEW_CLASS,
  tintaroPath,
} = require('./support.js');

const { sim, tintaro } = load();

let running = null;
const sandbox = usePickerSandbox(sim);

function calls(api) {
  return sim.callLog({ api }).map((c) => c.args);
}

// Ends a pick that leaves the preview size `size` behind, then starts the
// next one with a clean call log; returns the new pick's mask.
async function pickAfterOneThatLeft(size) {
  running = await startCovering(sim, tintaro, { previewSize: size });
  moveMouse(sim, 300, 300);
  await escapePick(sim, running);
  sim.clearCallLog();
  running = startPick(tintaro, {});
  return waitForMask(sim);
}

describe('setting up', () => {
  it('registers both classes under the host module with the picker cursor', async () => {
    running = startPick(tintaro, {});
    waitForMask(sim);
    const { host } = sim.moduleHandles();
    // The cursor comes from the module's own resources, under its own handle.
    const own = sim.moduleHandle(tintaroPath);
    assert.ok(own !== 0 && own !== host);
    const [load] = sim.callLog({ api: 'LoadCursorW' });
    assert.deepEqual(load.args, { module: own, name: '#1010' });
    const cursor = calls('RegisterClassExW')[0].cursor;
    assert.notEqual(cursor, 0);
    assert.deepEqual(calls('RegisterClassExW'), [
      { className: MASK_CLASS, instance: host, style: 0, cursor, background: 0 },
      { className: PREVIEW_CLASS, instance: host, style: 3, cursor, background: 6 },
    ]);
    // Leftovers of an earlier pick go first, both under the host module.
    assert.deepEqual(calls('UnregisterClassW').slice(0, 2),
      [{ className: MASK_CLASS, instance: host }, { className: PREVIEW_CLASS, instance: host }]);
  });

  it('creates the mask over the cursor\'s monitor, topmost, and shows it; the preview hidden; both with the object', async () => {
    // The preview is made with the size the last pick left.
    const mask = await pickAfterOneThatLeft(64);
    const { host } = sim.moduleHandles();
    const created = calls('CreateWindowExW');
    assert.equal(created.length, 2);
    const param = created[0].param;
    assert.notEqual(param, 0);
    const { width, height } = created[1];
    assert.deepEqual([width, height], [64, 64]);
    assert.deepEqual(created, [
      { exStyle: 0xa8, className: MASK_CLASS, title: '', style: 0x80000000, x: 0, y: 0, width: 1920, height: 1080,
        parent: 0, menu: 0, instance: host, param },
      { exStyle: 0x08000108, className: PREVIEW_CLASS, title: '', style: 0x80800000, x: 0, y: 0, width, height,
        parent: 0, menu: 0, instance: host, param },
    ]);
    assert.deepEqual(calls('ShowWindow'), [{ hwnd: mask, cmd: 5 }]);
    const maskInfo = sim.getWindow(mask);
    assert.equal(maskInfo.visible, true);
    assert.equal(maskInfo.topmost, true);
    assert.deepEqual(maskInfo.rect, { left: 0, top: 0, right: 1920, bottom: 1080 });
    assert.equal(maskInfo.userData, param);
    const preview = previewWindow(sim);
    assert.equal(preview.visible, false);
    assert.equal(preview.userData, param);
    assert.deepEqual(sim.timers().map(({ hwnd, id, period }) => ({ hwnd, id, period })),
      [{ hwnd: mask, id: 1001, period: 100 }]);
    assert.deepEqual(calls('SetTimer'), [{ hwnd: mask, id: 1001, elapse: 100, proc: 0 }]);
  });

  it('makes the first preview of a process 75 by 45', async () => {
    const { code, marks, stderr } = await runChild(`${childPrelude}
      (async () => {
        let done = false;
        tintaro.startTintaro(() => {}, () => { done = true; });
        const preview = sim.waitForWindow('${PREVIEW_CLASS}', { timeoutMs: 10000 });
        sim.waitIdle(10000);
        const created = sim.callLog({ api: 'CreateWindowExW' }).map((c) => c.args)
          .filter((a) => a.className === '${PREVIEW_CLASS}');
        mark(JSON.stringify({ created: created.map(({ width, height }) => [width, height]),
          rect: sim.getWindow(preview).rect }));
        escapeMask();
        await waitUntil(() => done);
      })();`);
    assert.equal(code, 0, stderr);
    assert.deepEqual(JSON.parse(marks[0]), { created: [[75, 45]], rect: { left: 0, top: 0, right: 75, bottom: 45 } });
  });

  it('creates the next pick\'s preview with the size the last one left', async () => {
    await pickAfterOneThatLeft(123);
    const [, preview] = calls('CreateWindowExW');
    assert.deepEqual([preview.width, preview.height], [123, 123]);
    // The preview class the first pick left is removed before registering.
    const unregister = sim.callLog({ api: 'UnregisterClassW' }).slice(0, 2);
    assert.deepEqual(unregister.map((c) => c.failed), [false, false]);
    assert.equal(sim.classes().filter((c) => c.name === PREVIEW_CLASS).length, 1);
  });

  it('makes the mask over the cursor\'s monitor, topmost, before it shows it; the first tick leaves it there', async () => {
    sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080 },
      { left: 1920, top: -200, right: 3200, bottom: 824 }]);
    sim.mouseMove({ x: 2500, y: 100 });
    running = startPick(tintaro, { onMouseMoveEnabled: true });
    const mask = waitForMask(sim);
    const info = sim.getWindow(mask);
    assert.deepEqual(info.rect, { left: 1920, top: -200, right: 3200, bottom: 824 });
    assert.equal(info.topmost, true);
    const order = sim.callLog({}).filter((c) => (c.api === 'CreateWindowExW' && c.args.className === MASK_CLASS) ||
      (['ShowWindow', 'SetWindowPos'].includes(c.api) && c.args.hwnd === mask));
    assert.deepEqual(order.map((c) => c.api), ['CreateWindowExW', 'ShowWindow'], 'made at its place, then shown');
    assert.equal(sim.windowFromPoint(sim.cursorPos()), mask, 'under the cursor before the first tick');
    assert.deepEqual(running.events, [], 'the first sample comes with the first tick');
    tick(sim);
    await eventCount(running, 1);
    assert.deepEqual(sim.callLog({ api: 'SetWindowPos' }).filter((c) => c.args.hwnd === mask), []);
  });

  it('with no monitor under the cursor makes the mask with no size; the first tick on a monitor fits it', async () => {
    sim.mouseMove({ x: 5000, y: 5000 });
    running = startPick(tintaro, {});
    const mask = waitForMask(sim);
    assert.deepEqual(sim.getWindow(mask).rect, { left: 0, top: 0, right: 0, bottom: 0 });
    sim.mouseMove({ x: 500, y: 500 });
    tick(sim);
    assert.deepEqual(sim.getWindow(mask).rect, { left: 0, top: 0, right: 1920, bottom: 1080 });
  });

  it('a mouse move before the first tick leaves the preview hidden until that tick, which shows it with its sample', async () => {
    sim.setScreenColor(0x563412);
    running = startPick(tintaro, {});
    const mask = waitForMask(sim);
    moveMouse(sim, 400, 400);
    assert.equal(previewWindow(sim).visible, false);
    tick(sim);
    const preview = previewWindow(sim);
    assert.equal(preview.visible, true);
    assert.deepEqual(preview.rect, { left: 415, top: 405, right: 465, bottom: 455 });
    assert.equal(sim.activeWindow(), mask);
    const fills = sim.drawingLog(preview.hwnd, {}).filter((r) => r.op === 'fillRect').map((r) => r.color);
    assert.deepEqual(fills, [0x563412], 'drawn once, with the first sample');
  });

  it('sets the picker cursor over the mask', async () => {
    running = await startCovering(sim, tintaro, {});
    moveMouse(sim, 200, 200);
    const cursor = sim.currentCursor();
    assert.equal(cursor.module, sim.moduleHandle(tintaroPath));
    assert.equal(cursor.resource, 1010);
  });
});

describe('ending a pick', () => {
  for (const button of ['left', 'right']) {
    it(`a ${button} button release over the mask sends "mouseClick" with the last sample`, async () => {
      sim.setScreenColor(0x563412);
      sim.mouseMove({ x: 640, y: 400 });
      running = await startCovering(sim, tintaro, {});
      sim.mouseUp(button);
      await completion(running);
      assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '123456' }]);
      assert.deepEqual(Object.keys(running.events[0]), ['event', 'hex']);
      assert.deepEqual(running.doneArgs, []);
      assert.equal(running.listenerThis[0], running.doneThis);
      assert.deepEqual(Object.keys(running.doneThis), []);
    });
  }

  for (const onMouseMoveEnabled of [false, true]) {
    it(`Escape ends it without a click (onMouseMoveEnabled ${onMouseMoveEnabled})`, async () => {
      sim.setScreenColor(0xffffff);
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled });
      tick(sim, 2);
      if (onMouseMoveEnabled) await eventCount(running, 1);
      await escapePick(sim, running);
      assert.ok(running.events.length > 0 === onMouseMoveEnabled);
      assert.ok(running.events.every((e) => e.event === 'mouseMove' && e.hex === 'ffffff'));
      assert.deepEqual(running.doneArgs, []);
    });
  }

  it('Escape still reaches the mask after the preview has moved', async () => {
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: false });
    assert.equal(sim.activeWindow(), running.mask);
    moveMouse(sim, 400, 400);
    moveMouse(sim, 300, 300);
    assert.equal(previewWindow(sim).visible, true);
    assert.equal(sim.activeWindow(), running.mask, 'showing and moving the preview does not activate it');
    sim.key('Escape');
    await completion(running);
    assert.deepEqual(running.events, []);
  });

  it('Escape works before the first tick', async () => {
    running = startPick(tintaro, { onMouseMoveEnabled: true });
    const mask = waitForMask(sim);
    assert.equal(sim.activeWindow(), mask);
    sim.key('Escape');
    await completion(running);
    assert.deepEqual(running.events, []);
    assert.deepEqual(sim.timers(), []);
  });

  it('ignores other keys, the middle button and button presses', async () => {
    running = await startCovering(sim, tintaro, {});
    const mask = running.mask;
    sim.setActiveWindow(mask);
    moveMouse(sim, 500, 500);
    sim.key('A');
    sim.key('Enter');
    sim.key('Space');
    sim.key('Right');
    sim.mouseDown('left');
    sim.mouseDown('right');
    sim.click('middle');
    sim.waitIdle(10000);
    tick(sim);
    assert.ok(sim.getWindow(mask), 'the mask is still up');
    assert.deepEqual(sim.cursorPos(), { x: 500, y: 500 });
    assert.equal(running.finished, false);
    assert.deepEqual(running.events, []);
    // A release whose press the mask did not see still counts.
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events.map((e) => e.event), ['mouseClick']);
  });

  it('a click before the first tick reaches no other window; it picks the pixel under the cursor', async () => {
    sim.fillScreen({ left: 100, top: 100, right: 300, bottom: 300 }, 0x563412);
    const other = sim.createWindow({ pid: 4242, rect: { left: 100, top: 100, right: 300, bottom: 300 } });
    sim.mouseMove({ x: 150, y: 150 });
    running = startPick(tintaro, {});
    waitForMask(sim);
    sim.inputLog({ clear: true });
    sim.click('left');
    await completion(running);
    assert.deepEqual(sim.inputLog({}).filter((r) => r.hwnd === other), []);
    assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '123456' }]);
  });

  // The cursor can land on the preview (a jump, a fast move); the layer's
  // setWindow puts it there without a mouse move, so that the input that
  // follows goes to the preview.
  async function previewUnderCursor(options) {
    running = await startCovering(sim, tintaro, { previewSize: 60, ...options });
    moveMouse(sim, 500, 500);
    const preview = previewWindow(sim);
    sim.setWindow(preview.hwnd, { rect: { left: 480, top: 480, right: 540, bottom: 540 } });
    assert.equal(sim.windowFromPoint({ x: 500, y: 500 }), preview.hwnd);
    return preview.hwnd;
  }

  for (const [button, up] of [['left', 0x202], ['right', 0x205]]) {
    it(`a ${button} button release over the preview ends the pick as over the mask; the press leaves the mask active`, async () => {
      sim.setScreenColor(0x0000ff);
      const preview = await previewUnderCursor({});
      sim.mouseDown(button);
      sim.waitIdle(10000);
      assert.equal(sim.activeWindow(), running.mask, 'the press does not activate the preview');
      sim.mouseUp(button);
      await completion(running);
      assert.deepEqual(running.events, [{ event: 'mouseClick', hex: 'ff0000' }]);
      assert.deepEqual(running.doneArgs, []);
      const releases = sim.callLog({ api: 'DispatchMessageW' }).filter((c) => c.args.msg === up);
      assert.deepEqual(releases.map((c) => c.args.hwnd), [preview], 'the release went to the preview');
    });
  }

  it('Escape after a press on the preview still ends the pick', async () => {
    await previewUnderCursor({ onMouseMoveEnabled: false });
    sim.mouseDown('middle');
    sim.waitIdle(10000);
    sim.key('Escape');
    await completion(running);
    assert.deepEqual(running.events, []);
    sim.mouseUp('middle');
  });

  it('a move onto the preview leaves it there, and a click there ends the pick', async () => {
    sim.setScreenColor(0x00ff00);
    running = await startCovering(sim, tintaro, { previewSize: 60 });
    moveMouse(sim, 500, 500);
    const { hwnd, rect } = previewWindow(sim);
    const onto = { x: rect.left + 20, y: rect.top + 20 };
    moveMouse(sim, onto.x, onto.y);
    assert.deepEqual(previewWindow(sim).rect, rect, 'moves over the preview do not move it');
    assert.equal(sim.windowFromPoint(onto), hwnd);
    sim.click('left');
    await completion(running);
    assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '00ff00' }]);
  });

  it('a failing GetMessageW ends the loop; the teardown destroys the mask', async () => {
    running = startPick(tintaro, {});
    const mask = waitForMask(sim);
    sim.failNext('GetMessageW', {});
    sim.advanceTime(100);
    await completion(running);
    assert.deepEqual(running.events, []);
    assert.equal(sim.getWindow(mask), null);
    assert.deepEqual(calls('KillTimer'), [{ hwnd: mask, id: 1001 }]);
  });
});

describe('teardown', () => {
  it('releases windows, mask class, timer, cursor, DCs, brushes and the event', async () => {
    sim.setScreenColor(0x102030);
    running = await startCovering(sim, tintaro, { showText: true, onMouseMoveEnabled: true });
    moveMouse(sim, 300, 300);
    tick(sim, 3);
    // Up and left, so that the cursor does not land on the preview.
    moveMouse(sim, 250, 250);
    sim.mouseUp('left');
    await completion(running);
    assert.ok(sim.waitForNoQueues(10000));
    // The worker, and its wake event, go after the completion callback.
    await workersDeleted(sim, sandbox.baseline);
    const [destroyed] = sim.callLog({ api: 'DestroyCursor' });
    assert.equal(destroyed.args.cursor, calls('RegisterClassExW')[0].cursor);
    assert.equal(destroyed.failed, false);
    const after = sim.counts();
    assert.deepEqual(after, { ...sandbox.baseline, classes: 1 });
    assert.deepEqual(sim.classes().map((c) => c.name), [PREVIEW_CLASS]);
    assert.equal(after.windowsLostAtThreadExit, 0);
  });

  it('gives each pick a new receiver object, shared by its listener and completion', async () => {
    sim.setScreenColor(0);
    const receivers = [];
    for (let i = 0; i < 2; i++) {
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
      await eventCount(running, 1);
      sim.mouseUp('left');
      await completion(running);
      assert.ok(running.listenerThis.every((self) => self === running.doneThis));
      receivers.push(running.doneThis);
      running = null;
    }
    assert.notEqual(receivers[0], receivers[1]);
  });
});
