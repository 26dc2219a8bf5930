'use strict';
// watchWindows and watchForeground on the simulated desktop, whose window
// changes raise WinEvents as the documentation describes them: each change
// kind (title and cloaking included, which Wine never sends), the merging of
// records while the script is busy, destroyed and half-destroyed handles,
// events of other objects, hook failures, the one hook thread of the process,
// and the watch's ends: close() (inside a listener too), the signal, a
// throwing listener, a terminated Worker.

const { describe, it, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { getEventListeners } = require('node:events');
const { Worker } = require('node:worker_threads');

const { sim, repoRoot } = require('./support/load.js');
const { simPackage, simModulePath } = require('../../modules.js');

const api = simPackage('velquist');

const APP = '\\Device\\HarddiskVolume3\\Program Files\\Recorder\\app.exe';
const DWM_CLOAKED_SHELL = 2;
const EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
const EVENT_OBJECT_NAMECHANGE = 0x800C;
const OBJID_CLIENT = -4;
const OBJID_CURSOR = -9;
const TIMEOUT_MS = 10000;

const rect = (left, top, right, bottom) => ({ left, top, right, bottom });
const idOf = (handle) => `window:${handle}:0`;

function windowOf(desc = {}) {
  return sim.createWindow({ pid: 4200, className: 'App_cls', title: 'Recorder', rect: rect(100, 120, 500, 420), ...desc });
}

async function until(condition, what, timeout = TIMEOUT_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// Every event raised so far has been handled by the hook thread, and what it
// posted has reached the script.
async function settle() {
  assert.ok(sim.waitIdle(TIMEOUT_MS), 'the hook thread went idle');
  await new Promise((resolve) => setImmediate(resolve));
}

function recorder() {
  const records = [];
  return { records, listener: (record) => records.push(record) };
}

const open = [];
function track(watch) {
  open.push(watch);
  return watch;
}

beforeEach(() => {
  sim.reset();
  sim.setProcess({ pid: 4200, imagePath: APP });
});
afterEach(() => {
  for (const watch of open.splice(0)) watch.close();
  assert.deepEqual(sim.winEventHooks(), [], 'the last watch took the hooks down');
});

describe('argument errors name the argument', () => {
  const fn = () => {};
  const cases = [
    ['watchWindows', () => api.watchWindows('window:1:0', fn), /^watchWindows: sourceIds must be an array of strings$/],
    ['watchWindows', () => api.watchWindows(['window:1:0', 7], fn), /^watchWindows: sourceIds\[1\] must be a string, not number$/],
    ['watchWindows', () => api.watchWindows(['window:1:0']), /^watchWindows: listener must be a function, not undefined$/],
    ['watchWindows', () => api.watchWindows(['window:1:0'], fn, 3), /^watchWindows: options must be an object, not number$/],
    ['watchWindows', () => api.watchWindows(['window:1:0'], fn, { signal: {} }), /^watchWindows: options.signal must be an AbortSignal$/],
    ['watchForeground', () => api.watchForeground(null), /^watchForeground: listener must be a function, not null$/],
    ['watchForeground', () => api.watchForeground(fn, null), /^watchForeground: options must be an object, not null$/],
  ];
  for (const [name, call, message] of cases) {
    it(`${name}: ${message.source}`, () => {
      assert.throws(call, (error) => error instanceof TypeError && message.test(error.message));
      assert.deepEqual(sim.winEventHooks(), [], 'nothing was opened');
    });
  }
});

describe('records of window changes', () => {
  // A change made through the control surface, what the record must say, and
  // the window described as getWindows reads it right after.
  const CHANGES = [
    ['moved', { rect: rect(110, 130, 510, 430) }, ['moved']],
    ['resized', { rect: rect(100, 120, 600, 500) }, ['resized']],
    ['moved and resized', { rect: rect(0, 0, 800, 600) }, ['moved', 'resized']],
    ['minimized', { minimized: true }, ['minimized'], {}],
    ['maximized', { maximized: true, rect: rect(-8, -8, 1928, 1048) }, ['moved', 'resized', 'maximized']],
    ['hidden', { visible: false }, ['hidden']],
    ['retitled', { title: 'Recorder — take 2' }, ['title']],
    ['cloaked', { cloaked: DWM_CLOAKED_SHELL }, ['cloaked']],
  ];
  for (const [name, change, expected] of CHANGES) {
    it(`a window ${name}`, async () => {
      const hwnd = windowOf();
      const { records, listener } = recorder();
      track(api.watchWindows([idOf(hwnd)], listener));
      sim.setWindow(hwnd, change);
      await settle();
      assert.deepEqual(records, [{ sourceId: idOf(hwnd), changes: expected, window: api.getWindows([idOf(hwnd)])[0] }]);
    });
  }

  // The way back from each state.
  const RETURNS = [
    ['restored from minimized', { minimized: true }, { minimized: false }, ['restored']],
    ['restored from maximized', { maximized: true }, { maximized: false }, ['restored']],
    ['shown', { visible: false }, { visible: true }, ['shown']],
    ['uncloaked', { cloaked: DWM_CLOAKED_SHELL }, { cloaked: 0 }, ['uncloaked']],
  ];
  for (const [name, first, back, expected] of RETURNS) {
    it(`a window ${name}`, async () => {
      const hwnd = windowOf(first);
      const { records, listener } = recorder();
      track(api.watchWindows([idOf(hwnd)], listener));
      sim.setWindow(hwnd, back);
      await settle();
      assert.deepEqual(records.map((r) => r.changes), [expected]);
      assert.deepEqual(records[0].window, api.getWindows([idOf(hwnd)])[0]);
    });
  }

  it('minimizing raises MINIMIZESTART before LOCATIONCHANGE, as documented, and gives one record', async () => {
    const hwnd = windowOf();
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(hwnd)], listener));
    sim.winEventLog({ clear: true });
    sim.setWindow(hwnd, { minimized: true });
    assert.deepEqual(sim.winEventLog().map((e) => e.name), ['EVENT_SYSTEM_MINIMIZESTART', 'EVENT_OBJECT_LOCATIONCHANGE']);
    await settle();
    assert.deepEqual(records.map((r) => r.changes), [['minimized']]);
  });

  it('follows each window of a watch by its own id, the same window under two ids too', async () => {
    const a = windowOf();
    const b = windowOf({ title: 'Other' });
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(a), idOf(b), `screen:${a}:1`], listener));
    sim.setWindow(b, { rect: rect(0, 0, 10, 10) });
    sim.setWindow(a, { title: 'Renamed' });
    await settle();
    const got = records.map((r) => [r.sourceId, r.changes.join(), r.window.handle]).sort();
    assert.deepEqual(got, [[idOf(a), 'title', a], [idOf(b), 'moved,resized', b], [`screen:${a}:1`, 'title', a]].sort());
    assert.equal(records.find((r) => r.sourceId === `screen:${a}:1`).window.sourceId, `screen:${a}:1`);
  });

  it('sends nothing for an event that changes nothing, or for objects that are not the window', async () => {
    const hwnd = windowOf();
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(hwnd)], listener));
    sim.raiseWinEvent(EVENT_OBJECT_LOCATIONCHANGE, { hwnd });
    sim.setWindow(hwnd, { title: 'client area named' });
    sim.raiseWinEvent(EVENT_OBJECT_LOCATIONCHANGE, { hwnd, idObject: OBJID_CLIENT });
    sim.raiseWinEvent(EVENT_OBJECT_NAMECHANGE, { hwnd, idObject: 0, idChild: 3 });
    sim.raiseWinEvent(EVENT_OBJECT_LOCATIONCHANGE, { hwnd: 0, idObject: OBJID_CURSOR });
    await settle();
    assert.deepEqual(records.map((r) => r.changes), [['title']]);
  });

  it('sees a change that came without an event of its own with the next event', async () => {
    const hwnd = windowOf();
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(hwnd)], listener));
    // Raised by hand, so no NAMECHANGE: as under Wine, which sends none.
    sim.setWindow(hwnd, { title: 'quiet' });
    sim.winEventLog({ clear: true });
    await settle();
    records.length = 0;
    sim.raiseWinEvent(EVENT_OBJECT_LOCATIONCHANGE, { hwnd });
    await settle();
    assert.deepEqual(records.map((r) => r.changes), []);
    sim.setWindow(hwnd, { rect: rect(1, 2, 3, 4) });
    await settle();
    assert.deepEqual(records.map((r) => r.changes), [['moved', 'resized']]);
  });

  it('merges the records of a busy script into one per window, with the final state', async () => {
    const a = windowOf();
    const b = windowOf();
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(a), idOf(b)], listener));
    // The script thread stays busy until the hook thread has handled every event.
    for (let i = 1; i <= 1000; i++) sim.setWindow(a, { rect: rect(100 + i, 120, 500 + i, 420) });
    sim.setWindow(a, { title: 'after the drag' });
    sim.setWindow(b, { visible: false });
    sim.setWindow(b, { visible: true });
    await settle();
    assert.deepEqual(records, [
      { sourceId: idOf(a), changes: ['moved', 'title'], window: api.getWindows([idOf(a)])[0] },
      { sourceId: idOf(b), changes: ['shown', 'hidden'], window: api.getWindows([idOf(b)])[0] },
    ]);
    assert.equal(records[0].window.bounds.x, 1100);
  });
});

describe('windows that close', () => {
  it('an id that names no window gets one "closed" record at once, and the watch ends', async () => {
    const hwnd = windowOf();
    const { records, listener } = recorder();
    api.watchWindows(['window:0:0', 'w5', idOf(999999)], listener);
    await until(() => records.length === 3, 'three records');
    assert.deepEqual(records, ['window:0:0', 'w5', idOf(999999)].map((sourceId) => ({ sourceId, changes: ['closed'], window: null })));
    await settle();
    assert.deepEqual(sim.winEventHooks(), [], 'a watch whose windows have all closed has ended');
    sim.setWindow(hwnd, { title: 'x' });
    await settle();
    assert.equal(records.length, 3);
  });

  it('a destroyed window gets "closed" last, with null, merged with what came before', async () => {
    const hwnd = windowOf();
    const other = windowOf();
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(hwnd), idOf(other)], listener));
    sim.setWindow(hwnd, { rect: rect(0, 0, 400, 300) });
    // The move is read (the window still there) before the script takes it.
    assert.ok(sim.waitIdle(TIMEOUT_MS));
    sim.destroyWindow(hwnd);
    await settle();
    assert.deepEqual(records, [{ sourceId: idOf(hwnd), changes: ['moved', 'closed'], window: null }]);
    sim.setWindow(other, { title: 'still followed' });
    await settle();
    assert.deepEqual(records.map((r) => r.sourceId), [idOf(hwnd), idOf(other)]);
  });

  it('a handle half gone at EVENT_OBJECT_DESTROY (process id 0, no class) is closed, never described', async () => {
    const hwnd = windowOf();
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(hwnd)], listener));
    const foreground = recorder();
    sim.setActiveWindow(windowOf());
    track(api.watchForeground(foreground.listener));
    sim.destroyWindow(hwnd, { halfGone: true });
    assert.equal(sim.getWindow(hwnd).pid, 0, 'the handle still answers');
    assert.deepEqual(sim.winEventLog().slice(-2).map((e) => e.name), ['EVENT_OBJECT_HIDE', 'EVENT_OBJECT_DESTROY']);
    await settle();
    assert.deepEqual(records, [{ sourceId: idOf(hwnd), changes: ['closed'], window: null }]);
    sim.raiseWinEvent(3, { hwnd });  // EVENT_SYSTEM_FOREGROUND for the remains
    await settle();
    assert.deepEqual(foreground.records, [{ window: null }]);
    sim.destroyWindow(hwnd);
  });
});

describe('the foreground window', () => {
  it('gives { window } for each change, null for a window that is gone, nothing when it stays', async () => {
    const a = windowOf();
    const b = windowOf({ title: 'B' });
    sim.setActiveWindow(a);
    const { records, listener } = recorder();
    track(api.watchForeground(listener));
    sim.setActiveWindow(a);
    sim.setActiveWindow(b);
    await settle();
    sim.setActiveWindow(a);
    await settle();
    assert.deepEqual(records, [{ window: api.getWindows([idOf(b)])[0] }, { window: api.getWindows([idOf(a)])[0] }]);
    assert.deepEqual(Object.keys(records[0]), ['window']);
  });

  it('merges while the script is busy: the last foreground window', async () => {
    const windows = [windowOf(), windowOf(), windowOf()];
    const { records, listener } = recorder();
    track(api.watchForeground(listener));
    for (const hwnd of [...windows, ...windows]) sim.setActiveWindow(hwnd);
    await settle();
    assert.deepEqual(records.map((r) => r.window.handle), [windows[2]]);
  });
});

describe('one hook thread per process', () => {
  it('is started by the first watch, shared by every watch, and stopped by the last', async () => {
    const before = sim.counts().queues;
    const first = api.watchWindows([idOf(windowOf())], () => {});
    const hooks = sim.winEventHooks();
    assert.ok(hooks.length > 0);
    const thread = hooks[0].tid;
    assert.notEqual(thread, sim.currentThreadId(), 'not the script thread');
    assert.ok(hooks.every((h) => h.tid === thread && h.flags === 0 && h.pid === 0 && h.thread === 0), 'out of context, for every process');
    const second = api.watchForeground(() => {});
    assert.deepEqual(sim.winEventHooks(), hooks, 'the second watch sets no hook of its own');
    first.close();
    assert.deepEqual(sim.winEventHooks(), hooks);
    second.close();
    assert.deepEqual(sim.winEventHooks(), []);
    assert.equal(sim.counts().queues, before, 'the thread has ended');
    const calls = sim.callLog({ api: 'SetWinEventHook' }).concat(sim.callLog({ api: 'UnhookWinEvent' }));
    assert.ok(calls.every((c) => c.thread === thread));
    assert.equal(sim.callLog({ api: 'SetWinEventHook' }).length, hooks.length);
    assert.equal(sim.callLog({ api: 'UnhookWinEvent' }).length, hooks.length);
  });

  it('opens the owner\'s process once per window, not for every move', async () => {
    const hwnd = windowOf();
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(hwnd)], listener));
    const thread = sim.winEventHooks()[0].tid;
    sim.clearCallLog();
    for (let i = 1; i <= 50; i++) {
      sim.setWindow(hwnd, { rect: rect(i, 0, 300 + i, 200) });
      assert.ok(sim.waitIdle(TIMEOUT_MS));
    }
    await settle();
    assert.equal(records.at(-1).window.owner.name, 'app.exe');
    assert.equal(records.at(-1).window.className, 'App_cls');
    assert.deepEqual(sim.callLog({ api: 'OpenProcess' }).filter((c) => c.thread === thread), []);
    assert.equal(sim.callLog({ api: 'GetWindowRect' }).filter((c) => c.thread === thread).length, 50);
  });

  it('costs nothing while nothing changes: no timer, the thread waits in GetMessageW', async () => {
    const watch = track(api.watchWindows([idOf(windowOf())], () => {}));
    assert.ok(sim.waitIdle(TIMEOUT_MS));
    const thread = sim.winEventHooks()[0].tid;
    sim.clearCallLog();
    sim.advanceTime(60000);
    assert.ok(sim.waitIdle(TIMEOUT_MS));
    assert.deepEqual(sim.callLog().filter((c) => c.thread === thread), []);
    assert.deepEqual(sim.timers().filter((t) => t.tid === thread), []);
    watch.close();
  });

  it('handles an event that comes inside its own window read after the one in progress, and goes on', async () => {
    const read = windowOf({ title: 'read' });
    const closing = windowOf({ title: 'closing' });
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(read), idOf(closing)], listener));
    // The hook thread reads `read` for its title change; at that read's
    // GetWindowRect `closing` goes (HIDE, DESTROY), and its IsWindowVisible
    // delivers those events to the hook there and then.
    sim.deliverWinEventsInWindowReads(true);
    try {
      sim.destroyOnCall('GetWindowRect', { hwnd: closing, match: read });
      sim.setWindow(read, { title: 'retitled' });
      await settle();
    } finally {
      sim.deliverWinEventsInWindowReads(false);
    }
    assert.deepEqual(records.map((r) => [r.sourceId, r.changes]), [
      [idOf(read), ['title']],
      [idOf(closing), ['closed']],
    ]);
    sim.setWindow(read, { title: 'later' });
    await settle();
    assert.deepEqual(records.at(-1).window.title, 'later');
  });

  it('a watch that runs out of memory reading its windows throws, and its hook thread goes again', () => {
    const hwnd = windowOf();
    sim.failAllocations({ kind: 'malloc', count: 1 });
    assert.throws(() => api.watchWindows([idOf(hwnd)], () => {}), { message: 'out of memory' });
    sim.failAllocations({ kind: 'malloc', count: 0 });
    assert.deepEqual(sim.winEventHooks(), []);
  });

  // Each hook that can fail, and the hooks set before it are taken down again.
  for (const skip of [0, 2]) {
    it(`a failing SetWinEventHook (after ${skip} that worked) throws, leaves no hook, and the next watch works`, async () => {
      const before = sim.counts().queues;
      sim.failNext('SetWinEventHook', { skip, error: 8 });
      const { records, listener } = recorder();
      assert.throws(() => api.watchWindows(['window:0:0'], listener), { message: 'SetWinEventHook failed (GetLastError 8)' });
      assert.deepEqual(sim.winEventHooks(), []);
      assert.equal(sim.counts().queues, before);
      assert.equal(sim.callLog({ api: 'UnhookWinEvent' }).length, skip);
      api.watchWindows(['window:0:0'], listener);
      await until(() => records.length === 1, 'the record of the next watch');
      assert.deepEqual(records.map((r) => r.changes), [['closed']], 'the failed watch gave nothing');
    });
  }
});

describe('the ends of a watch', () => {
  it('close() is idempotent and stops every record, also one already on its way', async () => {
    const hwnd = windowOf();
    const { records, listener } = recorder();
    const watch = api.watchWindows([idOf(hwnd)], listener);
    sim.setWindow(hwnd, { title: 'on its way' });
    assert.ok(sim.waitIdle(TIMEOUT_MS));  // posted, not yet delivered
    watch.close();
    watch.close();
    watch[Symbol.dispose]();
    await settle();
    assert.deepEqual(records, []);
  });

  it('a listener can close its own watch, and another watch whose record is in the same delivery', async () => {
    const hwnd = windowOf();
    const seen = [];
    let second;
    const first = api.watchWindows([idOf(hwnd)], (record) => {
      seen.push(`first ${record.changes}`);
      first.close();
      second.close();
    });
    second = api.watchWindows([idOf(hwnd)], (record) => seen.push(`second ${record.changes}`));
    sim.setWindow(hwnd, { title: 'one' });
    await settle();
    sim.setWindow(hwnd, { title: 'two' });
    await settle();
    assert.deepEqual(seen, ['first title']);
  });

  it('options.signal closes the watch on abort, and the watch lets go of the signal when closed', async () => {
    const hwnd = windowOf();
    const controller = new AbortController();
    const { records, listener } = recorder();
    api.watchWindows([idOf(hwnd)], listener, { signal: controller.signal });
    assert.equal(getEventListeners(controller.signal, 'abort').length, 1);
    controller.abort();
    sim.setWindow(hwnd, { title: 'after abort' });
    await settle();
    assert.deepEqual(records, []);
    assert.deepEqual(sim.winEventHooks(), []);

    const kept = new AbortController();
    const watch = api.watchForeground(() => {}, { signal: kept.signal });
    watch.close();
    assert.equal(getEventListeners(kept.signal, 'abort').length, 0);
    api.watchWindows([idOf(hwnd)], listener, { signal: AbortSignal.abort() });
    assert.deepEqual(sim.winEventHooks(), [], 'an aborted signal opens nothing');
  });

  it('an empty list of ids gives a watch that has ended', () => {
    const watch = api.watchWindows([], () => assert.fail('no record'));
    assert.deepEqual(sim.winEventHooks(), []);
    watch.close();
  });

  it('a throwing listener is reported as uncaught and the watch goes on; the process then ends', async () => {
    const script = `
      const sim = require(${JSON.stringify(simModulePath('win32sim'))});
      const api = require(${JSON.stringify(path.join(repoRoot, 'window-info', 'layer.js'))})(require(${JSON.stringify(simModulePath('velquist'))}));
      const hwnd = sim.createWindow({ pid: 4200, title: 'x' });
      let calls = 0;
      process.on('uncaughtException', (error) => {
        process.stderr.write('uncaught ' + error.message + '\\n');
        sim.setWindow(hwnd, { title: 'y' });
      });
      const watch = api.watchWindows(['window:' + hwnd + ':0'], (record) => {
        calls++;
        if (calls === 1) throw new Error('listener failed');
        process.stderr.write('second ' + record.changes + '\\n');
        watch.close();
      });
      sim.setWindow(hwnd, { title: 'z' });
    `;
    const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    const code = await new Promise((resolve) => child.once('close', resolve));
    assert.equal(code, 0, stderr);
    assert.equal(stderr, 'uncaught listener failed\nsecond title\n');
  });

  it('a Worker terminated with watches open and records pending leaves the process and its hooks sound', async () => {
    const hwnd = windowOf();
    const mine = recorder();
    track(api.watchWindows([idOf(hwnd)], mine.listener));
    const hooks = sim.winEventHooks();
    for (const when of ['idle', 'busy']) {
      const worker = new Worker(`
        const { parentPort, workerData } = require('node:worker_threads');
        const sim = require(workerData.simPath);
        const api = require(workerData.layerPath)(require(workerData.velquistPath));
        api.watchWindows(['window:' + workerData.hwnd + ':0'], () => {});
        api.watchForeground(() => {});
        parentPort.postMessage(sim.winEventHooks().length);
        // Busy: what the main thread changes stays pending for this environment.
        if (workerData.when === 'busy') for (;;);
      `, {
        eval: true,
        workerData: {
          when, hwnd, simPath: simModulePath('win32sim'), velquistPath: simModulePath('velquist'),
          layerPath: path.join(repoRoot, 'window-info', 'layer.js'),
        },
      });
      const seenHooks = await new Promise((resolve, reject) => {
        worker.once('message', resolve);
        worker.once('error', reject);
      });
      assert.equal(seenHooks, hooks.length, 'the Worker shares the hook thread');
      if (when === 'busy') {
        sim.setWindow(hwnd, { title: 'pending for the worker' });
        sim.setActiveWindow(hwnd);
        assert.ok(sim.waitIdle(TIMEOUT_MS));
      }
      await worker.terminate();
      assert.deepEqual(sim.winEventHooks(), hooks);
    }
    mine.records.length = 0;
    sim.setWindow(hwnd, { title: 'after the workers' });
    await settle();
    assert.deepEqual(mine.records.at(-1).window.title, 'after the workers');
  });
});

describe('a watch that opens while others deliver', () => {
  // The main thread opens a watch of many windows and is held inside the
  // read of one of them (the layer keeps that GetWindowRect waiting); a
  // Worker's watch of another window must go on getting records meanwhile.
  it("another thread's watch gets its records while a new watch is held reading a window", async () => {
    const moved = windowOf({ title: 'dragged by the worker' });
    const many = Array.from({ length: 200 }, () => windowOf());
    const heldWindow = many[150];
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const sim = require(workerData.simPath);
      const api = require(workerData.layerPath)(require(workerData.velquistPath));
      const records = [];
      const watch = api.watchWindows(['window:' + workerData.moved + ':0'], (record) => records.push(record.window.bounds.x));
      parentPort.postMessage('watching');
      const started = Date.now();
      // Wait for the main thread to be held inside its watch's reads, then
      // move the window and see whether its records arrive.
      const step = () => {
        if (sim.heldCalls() === 0) {
          if (Date.now() - started > 10000) { parentPort.postMessage({ error: 'no held read' }); sim.releaseCalls(); return; }
          setImmediate(step);
          return;
        }
        let i = 0;
        const deadline = Date.now() + workerData.waitMs;
        const move = () => {
          if (records.length >= 5 || Date.now() > deadline) {
            const held = sim.heldCalls();
            sim.releaseCalls();
            watch.close();
            parentPort.postMessage({ records: records.length, held });
            return;
          }
          i++;
          sim.setWindow(workerData.moved, { rect: { left: i, top: 0, right: 300 + i, bottom: 200 } });
          setTimeout(move, 5);
        };
        move();
      };
      parentPort.once('message', step);
    `, {
      eval: true,
      workerData: {
        moved, waitMs: 3000, simPath: simModulePath('win32sim'), velquistPath: simModulePath('velquist'),
        layerPath: path.join(repoRoot, 'window-info', 'layer.js'),
      },
    });
    const messages = [];
    worker.on('message', (m) => messages.push(m));
    await until(() => messages.length === 1, 'the worker watching');
    sim.holdCalls('GetWindowRect', { match: heldWindow });
    worker.postMessage('go');
    // Blocks this thread until the worker releases the held read.
    const { records, listener } = recorder();
    track(api.watchWindows(many.map(idOf), listener));
    await until(() => messages.length === 2, "the worker's result");
    await worker.terminate();
    assert.deepEqual(messages[1], { records: 5, held: 1 }, 'five records reached the worker while the new watch was held reading a window');
    // And the new watch follows its windows from the reads it made.
    sim.setWindow(heldWindow, { title: 'after the hold' });
    await settle();
    assert.deepEqual(records.map((r) => [r.sourceId, r.changes]), [[idOf(heldWindow), ['title']]]);
  });
});

describe('a change while a new watch reads its window', () => {
  // The watch reads the title before the rectangle; held at the rectangle,
  // the window's title changes and the hook thread reads it before the watch
  // has settled its baseline. The watch must still end up with a record of
  // the change (the hook thread reads the window once more), not keep the
  // older title as its baseline.
  it('is recorded once the watch has settled, as getWindows reads the window', async () => {
    const hwnd = windowOf();
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const sim = require(workerData.simPath);
      const wait = () => {
        if (sim.heldCalls() === 0) return setImmediate(wait);
        sim.setWindow(workerData.hwnd, { title: 'changed during the read' });
        // The hook thread has read the window (its own GetWindowRect is not held).
        const idle = sim.waitIdle(10000);
        sim.releaseCalls();
        parentPort.postMessage(idle);
      };
      wait();
    `, { eval: true, workerData: { hwnd, simPath: simModulePath('win32sim') } });
    const done = new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    sim.holdCalls('GetWindowRect', { match: hwnd, thread: sim.currentThreadId() });
    const { records, listener } = recorder();
    track(api.watchWindows([idOf(hwnd)], listener));
    assert.equal(await done, true, 'the hook thread went idle while the watch was held');
    await worker.terminate();
    await settle();
    assert.deepEqual(records, [{ sourceId: idOf(hwnd), changes: ['title'], window: api.getWindows([idOf(hwnd)])[0] }]);
  });
});

describe('the forms of an id that getWindows takes', () => {
  // user32 takes a window handle by its low 32 bits, and a uniqueness count
  // (the upper 16 of them) of 0 or 0xFFFF as "whatever window holds the slot".
  const slot = (h) => h & 0xFFFF;
  const FORMS = [
    ['the full handle', (h) => `window:${h}:0`, true],
    ['the slot alone (uniqueness 0)', (h) => `window:${slot(h)}:0`, true],
    ['uniqueness 0xFFFF, sign-extended', (h) => `window:${slot(h) - 0x10000}:0`, true],
    ['the full handle with a sign, white space and a suffix', (h) => `window: +${h}px:0`, true],
    ['a wrong uniqueness count', (h) => `window:${h + 0x20000}:0`, false],
    ['uniqueness 0xFFFF written unsigned (the parse saturates at INT_MAX)', (h) => `window:${0xFFFF0000 + slot(h)}:0`, false],
  ];
  for (const [name, form, names] of FORMS) {
    it(`${name}: followed as getWindows reads it${names ? '' : ' (no window for either)'}`, async () => {
      const hwnd = windowOf();
      const sourceId = form(hwnd);
      const [read] = api.getWindows([sourceId]);
      assert.equal(read !== null, names, 'getWindows');
      const { records, listener } = recorder();
      api.watchWindows([sourceId], listener);
      if (names) {
        assert.equal(read.owner.pid, 4200);
        sim.setWindow(hwnd, { title: 'renamed' });
        await settle();
        assert.deepEqual(records, [{ sourceId, changes: ['title'], window: api.getWindows([sourceId])[0] }]);
        sim.destroyWindow(hwnd);
        await settle();
        assert.deepEqual(records.at(-1), { sourceId, changes: ['closed'], window: null });
      } else {
        await until(() => records.length === 1, 'the "closed" record');
        assert.deepEqual(records, [{ sourceId, changes: ['closed'], window: null }]);
      }
      await settle();
      assert.deepEqual(sim.winEventHooks(), [], 'the watch has ended, and keeps nothing alive');
    });
  }

  it('a short form follows the window it named when the watch opened, not the next one in its slot', async () => {
    const first = windowOf({ title: 'first' });
    const sourceId = `window:${slot(first)}:0`;
    const { records, listener } = recorder();
    api.watchWindows([sourceId], listener);
    sim.destroyWindow(first);
    const second = windowOf({ title: 'second' });
    assert.equal(slot(second), slot(first), 'the slot is used again');
    assert.notEqual(second, first);
    assert.equal(api.getWindows([sourceId])[0].title, 'second', 'the short form now names the new window');
    sim.setWindow(second, { title: 'second, renamed' });
    await settle();
    assert.deepEqual(records, [{ sourceId, changes: ['closed'], window: null }]);
    assert.equal(api.getWindows([`window:${first}:0`])[0], null, 'the old full handle names nothing');
  });
});

describe('sourceId is the id exactly as given', () => {
  const hwnd = () => windowOf();
  const IDS = [
    ['a lone high surrogate as the handle', () => 'window:\ud800:0', false],
    ['a lone low surrogate in the last field', (h) => `window:${h}:\udc00`, true],
    ['a lone surrogate in the first field', (h) => `\udbffwindow:${h}:0`, true],
    ['a surrogate pair and a NUL', (h) => `window:${h}:\u{1F600}\u0000x`, true],
  ];
  for (const [name, make, names] of IDS) {
    it(`${name}: in getWindows and in the watch's records`, async () => {
      const h = hwnd();
      const sourceId = make(h);
      const [read] = api.getWindows([sourceId]);
      if (names) assert.equal(read.sourceId, sourceId);
      else assert.equal(read, null);
      const { records, listener } = recorder();
      const watch = track(api.watchWindows([sourceId], listener));
      if (names) {
        sim.setWindow(h, { title: 'renamed' });
        await settle();
        assert.equal(records.length, 1);
        assert.equal(records[0].sourceId, sourceId);
        assert.equal(records[0].window.sourceId, sourceId);
      } else {
        await until(() => records.length === 1, 'the "closed" record');
        assert.equal(records[0].sourceId, sourceId);
      }
      watch.close();
    });
  }
});

describe('a watch that ends by itself lets go of its signal', () => {
  it('every window closed: the abort listener goes, with the watch', async () => {
    const a = windowOf();
    const b = windowOf();
    const controller = new AbortController();
    const { records, listener } = recorder();
    const watch = api.watchWindows([idOf(a), idOf(b)], listener, { signal: controller.signal });
    assert.equal(getEventListeners(controller.signal, 'abort').length, 1);
    sim.destroyWindow(a);
    await settle();
    assert.equal(getEventListeners(controller.signal, 'abort').length, 1, 'one window still followed');
    sim.destroyWindow(b);
    await settle();
    assert.deepEqual(records.map((r) => r.changes), [['closed'], ['closed']]);
    assert.equal(getEventListeners(controller.signal, 'abort').length, 0);
    watch.close();
    controller.abort();
  });

  it('two hundred watches one after another, each ended by itself, leave no listener and no warning', async () => {
    const controller = new AbortController();
    const warnings = [];
    const onWarning = (warning) => warnings.push(warning.name);
    process.on('warning', onWarning);
    let closed = 0;
    for (let i = 1; i <= 200; i++) {
      api.watchWindows(['window:0:0'], () => { closed++; }, { signal: controller.signal });
      await until(() => closed === i, `the "closed" record of watch ${i}`);
    }
    await settle();
    process.off('warning', onWarning);
    assert.equal(getEventListeners(controller.signal, 'abort').length, 0);
    assert.deepEqual(warnings, []);
    assert.deepEqual(sim.winEventHooks(), []);
  });
});

describe('a signal of the declared shape', () => {
  // What index.d.ts declares of a signal: aborted, addEventListener,
  // removeEventListener; not an AbortSignal.
  function shapedSignal() {
    const listeners = new Set();
    return {
      aborted: false,
      listeners,
      addEventListener(type, fn) { if (type === 'abort') listeners.add(fn); },
      removeEventListener(type, fn) { if (type === 'abort') listeners.delete(fn); },
      abort() { this.aborted = true; for (const fn of [...listeners]) fn(); },
    };
  }

  it('closes the watch when it aborts, and is let go on close() and at the end', async () => {
    const hwnd = windowOf();
    const signal = shapedSignal();
    const { records, listener } = recorder();
    api.watchWindows([idOf(hwnd)], listener, { signal });
    assert.equal(signal.listeners.size, 1);
    signal.abort();
    sim.setWindow(hwnd, { title: 'after abort' });
    await settle();
    assert.deepEqual(records, []);
    assert.deepEqual(sim.winEventHooks(), []);

    const kept = shapedSignal();
    api.watchForeground(() => {}, { signal: kept }).close();
    assert.equal(kept.listeners.size, 0);
    const ending = shapedSignal();
    api.watchWindows([idOf(hwnd)], listener, { signal: ending });
    sim.destroyWindow(hwnd);
    await settle();
    assert.equal(ending.listeners.size, 0);
    const aborted = Object.assign(shapedSignal(), { aborted: true });
    api.watchWindows([idOf(windowOf())], listener, { signal: aborted });
    assert.deepEqual(sim.winEventHooks(), [], 'an aborted signal opens nothing');
  });

  const REFUSED = [
    ['null', null],
    ['no aborted', { addEventListener() {}, removeEventListener() {} }],
    ['no removeEventListener', { aborted: false, addEventListener() {} }],
    ['a string', 'signal'],
  ];
  for (const [name, signal] of REFUSED) {
    it(`refuses ${name}`, () => {
      assert.throws(() => api.watchWindows(['window:0:0'], () => {}, { signal }),
        { name: 'TypeError', message: 'watchWindows: options.signal must be an AbortSignal' });
      assert.throws(() => api.watchForeground(() => {}, { signal }),
        { name: 'TypeError', message: 'watchForeground: options.signal must be an AbortSignal' });
      assert.deepEqual(sim.winEventHooks(), []);
    });
  }
});

describe('errors name the function the caller called', () => {
  // Arrays that give something else on a second look: an Array subclass
  // whose slice() makes no array, and elements that change when read again.
  class Odd extends Array {
    static get [Symbol.species]() { return Object; }
  }
  function changing(first) {
    const ids = [];
    let reads = 0;
    Object.defineProperty(ids, 0, { enumerable: true, get: () => (reads++ === 0 ? first : 7) });
    return ids;
  }
  const CASES = [
    ['an Array subclass whose slice() makes an object', (id) => Odd.from([id])],
    ['an element that is a number when read again', (id) => changing(id)],
    ['a proxy whose element changes when read again', (id) => {
      let reads = 0;
      return new Proxy([id], { get: (target, key) => (key === '0' && reads++ > 0 ? null : target[key]) });
    }],
  ];
  for (const [name, make] of CASES) {
    it(`${name}: watchWindows and getWindows take the ids as first read`, async () => {
      const hwnd = windowOf();
      const { records, listener } = recorder();
      track(api.watchWindows(make(idOf(hwnd)), listener));
      sim.setWindow(hwnd, { title: 'renamed' });
      await settle();
      assert.deepEqual(records.map((r) => [r.sourceId, r.changes]), [[idOf(hwnd), ['title']]]);
      assert.deepEqual(api.getWindows(make(idOf(hwnd))), api.getWindows([idOf(hwnd)]));
    });
  }

  it('a bad element is reported under the caller\'s name, read once', () => {
    const ids = changing(7);
    assert.throws(() => api.watchWindows(ids, () => {}), { name: 'TypeError', message: 'watchWindows: sourceIds[0] must be a string, not number' });
    assert.throws(() => api.getWindows(changing(null)), { name: 'TypeError', message: 'getWindows: sourceIds[0] must be a string, not null' });
  });
});
