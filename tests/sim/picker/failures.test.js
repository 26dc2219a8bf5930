'use strict';
// Failures around a pick: windows that cannot be made, the wake event, memory
// running out while forwarding, the UI thread not starting, and listeners that
// throw or cannot be called.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { types } = require('node:util');
const {
  load, usePickerSandbox, workersDeleted, failingPick, startPick, startCovering, completion, eventCount, waitForMask, waitUntil,
  tick, moveMouse, runChild, childPrelude, simLibraryPath, MASK_CLASS, PREVIEW_CLASS,
} = require('./support.js');

const { sim, tintaro } = load();

let running = null;
const sandbox = usePickerSandbox(sim);

function classNames(api) {
  return sim.callLog({ api }).map((c) => c.args.className);
}

describe('the mask cannot be made', () => {
  it('class registration fails: one Error, no window or timer, the cursor released', async () => {
    running = await failingPick(sim, tintaro, 'RegisterClassExW', { match: MASK_CLASS, error: 1410 });
    assert.deepEqual(sim.callLog({ api: 'CreateWindowExW' }), []);
    assert.deepEqual(sim.callLog({ api: 'SetTimer' }), []);
    // Only the two removals before registering; the mask class is not removed after.
    assert.deepEqual(classNames('UnregisterClassW'), [MASK_CLASS, PREVIEW_CLASS]);
    assert.equal(sim.callLog({ api: 'DestroyCursor' }).length, 1);
    assert.ok(sim.waitForNoQueues(10000));
    assert.equal(sim.counts().cursors, sandbox.baseline.cursors);
    await workersDeleted(sim, sandbox.baseline);
  });

  it('window creation fails: one Error, the mask class is removed again, no preview is made', async () => {
    running = await failingPick(sim, tintaro, 'CreateWindowExW', { match: MASK_CLASS, error: 8 });
    assert.deepEqual(classNames('RegisterClassExW'), [MASK_CLASS]);
    assert.deepEqual(classNames('UnregisterClassW'), [MASK_CLASS, PREVIEW_CLASS, MASK_CLASS]);
    assert.deepEqual(sim.callLog({ api: 'SetTimer' }), []);
    assert.ok(sim.waitForNoQueues(10000));
    assert.equal(sim.classes().some((c) => c.name === MASK_CLASS), false);
    assert.equal(sim.counts().cursors, sandbox.baseline.cursors);
  });
});

describe('the cursor cannot be loaded', () => {
  it('the classes get no cursor and the pick works as usual', async () => {
    sim.failNext('LoadCursorW', {});
    sim.setScreenColor(0x0000ff);
    running = await startCovering(sim, tintaro, {});
    assert.deepEqual(sim.callLog({ api: 'RegisterClassExW' }).map((c) => c.args.cursor), [0, 0]);
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events, [{ event: 'mouseClick', hex: 'ff0000' }]);
    assert.equal(sim.counts().cursors, sandbox.baseline.cursors);
  });
});

describe('the wake event cannot be created', () => {
  it('throws an Error naming CreateEventW and the error code; nothing is left busy', () => {
    sim.failNext('CreateEventW', { error: 1450 });
    assert.throws(() => tintaro.startTintaro(() => {}, () => {}),
      (e) => e instanceof Error && /CreateEventW/.test(e.message) && /1450/.test(e.message));
    assert.deepEqual(sim.counts(), sandbox.baseline);
    assert.equal(sim.callLog({ api: 'WaitForSingleObject' }).length, 0, 'no worker ran');
    running = startPick(tintaro, {});
    assert.ok(types.isExternal(running.external));
    waitForMask(sim);
  });
});

describe('memory runs out while forwarding', () => {
  it('drops that event, goes on with later ones, and reports an Error at completion', async () => {
    // Strip i (100 px wide) has color 0x10 * i; one tick on each strip, and
    // each sample taken by the worker (back in its wait) before the next tick.
    for (let i = 1; i <= 3; i++) sim.fillScreen({ left: i * 100, top: 0, right: i * 100 + 100, bottom: 1080 }, 0x10 * i);
    const waits = () => sim.callLog({ api: 'WaitForSingleObject' }).length;
    async function sampleStrip(i) {
      await waitUntil(() => sim.eventWaiters() === 1, 'the worker to wait');
      const before = waits();
      moveMouse(sim, i * 100 + 50, 500);
      tick(sim);
      await waitUntil(() => waits() > before && sim.eventWaiters() === 1, 'the worker to take the sample');
    }
    sim.mouseMove({ x: 150, y: 500 });
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    await eventCount(running, 1);
    // The forwarding of strip 2's sample fails; strip 3's gets through.
    sim.failAllocations({ kind: 'new[]', count: 1 });
    await sampleStrip(2);
    await sampleStrip(3);
    await eventCount(running, 2);
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events, [
      { event: 'mouseMove', hex: '100000' },
      { event: 'mouseMove', hex: '300000' },
      { event: 'mouseClick', hex: '300000' },
    ]);
    assert.equal(running.doneArgs.length, 1);
    assert.ok(running.doneArgs[0] instanceof Error);
    assert.match(running.doneArgs[0].message, /could not be forwarded/);
    assert.ok(sim.waitForNoQueues(10000));
    assert.equal(sim.counts().windowsLostAtThreadExit, 0, 'the UI thread took its windows down itself');
    running = startPick(tintaro, {});
    assert.ok(types.isExternal(running.external));
  });

  it('a click whose forwarding fails does not leave the worker behind the UI thread', async () => {
    sim.setScreenColor(0x000001);
    running = await startCovering(sim, tintaro, {});
    sim.failAllocations({ kind: 'new[]', count: 1 });
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events, []);
    assert.equal(running.doneArgs.length, 1);
    assert.ok(running.doneArgs[0] instanceof Error);
  });
});

describe('the UI thread cannot be started', () => {
  it('gives the completion callback one Error and no event; a new pick starts after it', async () => {
    const { code, marks, stderr } = await runChild(`${childPrelude}
      (async () => {
        sim.failThreadStart({ count: 1 });
        const events = [];
        let args;
        tintaro.startTintaro((e) => events.push(e), (...a) => { args = a; }, { onMouseMoveEnabled: true });
        await waitUntil(() => args);
        mark(JSON.stringify({ events, count: args.length, isError: args[0] instanceof Error,
          message: args[0] && args[0].message, failures: sim.threadStartFailures() }));
        await new Promise((r) => setImmediate(r));
        await pickAgain('second');
      })();`, { env: { LD_PRELOAD: [process.env.LD_PRELOAD, simLibraryPath].filter(Boolean).join(' ') } });
    assert.equal(code, 0, stderr);
    const first = JSON.parse(marks[0]);
    assert.deepEqual({ ...first, message: undefined },
      { events: [], count: 1, isError: true, message: undefined, failures: 1 });
    assert.ok(first.message.length > 0);
    assert.deepEqual(marks.slice(1), ['second true', 'second done']);
  });
});

describe('the worker thread cannot be started', () => {
  // The layer fails thread starts only from threads other than the process's
  // main thread: startTintaro runs in a worker_threads Worker here.
  it('startTintaro throws an Error, no callback runs, nothing is left and the next call starts a pick', async () => {
    const { code, stdout, stderr } = await runChild(`${childPrelude}
      const { Worker } = require('node:worker_threads');
      (async () => {
        const baseline = sim.counts();
        const worker = new Worker(\`
          const { parentPort } = require('node:worker_threads');
          const sim = require(process.env.WIN32SIM_NODE);
          const tintaro = require(process.env.TINTARO_NODE);
          sim.failThreadStart({ count: 1 });
          let called = 0;
          try {
            tintaro.startTintaro(() => { called++; }, () => { called++; });
            parentPort.postMessage('no throw');
          } catch (e) {
            parentPort.postMessage((e instanceof Error) + ' ' + e.message);
          }
          setTimeout(() => {
            parentPort.postMessage('callbacks ' + called + ', failures ' + sim.threadStartFailures());
            const next = tintaro.startTintaro(() => {}, () => parentPort.postMessage('next done'));
            parentPort.postMessage('next ' + require('node:util').types.isExternal(next));
          }, 100);
        \`, { eval: true });
        const seen = [];
        worker.on('message', (m) => { seen.push(m); mark(m); });
        await waitUntil(() => seen.some((m) => m.startsWith('next ')));
        escapeMask();
        await waitUntil(() => seen.includes('next done'));
        await worker.terminate();
        sim.waitForNoQueues(10000);
        const after = sim.counts();
        mark('left ' + (after.eventHandles - baseline.eventHandles) + ' ' + after.windows);
      })();`, { env: { LD_PRELOAD: [process.env.LD_PRELOAD, simLibraryPath].filter(Boolean).join(' ') } });
    assert.equal(code, 0, stderr);
    const marks = stdout.split('\n').filter((l) => l.startsWith('#')).map((l) => l.slice(1));
    assert.match(marks[0], /^true Tintaro::Execute: ./);
    assert.deepEqual(marks.slice(1), ['callbacks 0, failures 1', 'next true', 'next done', 'left 0 0']);
  });
});

describe('listeners that fail', () => {
  const listeners = [
    ['a throwing listener', '() => { throw new Error("listener failed"); }', 'listener failed'],
    ['an object that is not a function', '({})', ''],
  ];
  for (const [name, listener, message] of listeners) {
    // Node 20 reports exceptions from Node-API callbacks as uncaught only with
    // this policy flag; without it, it warns once and drops them.
    it(`${name}: each event is an uncaught exception, the pick goes on and completes`, async () => {
      const { code, stdout, stderr } = await runChild(`${childPrelude}
        (async () => {
          const uncaught = [];
          process.on('uncaughtException', (e) => uncaught.push(e.message));
          let args;
          sim.setScreenColor(0x123456);
          tintaro.startTintaro(${listener}, (...a) => { args = a; }, { onMouseMoveEnabled: true });
          sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
          sim.waitIdle(10000);
          tick();
          await waitUntil(() => uncaught.length >= 1);
          tick();
          await waitUntil(() => uncaught.length >= 2);
          sim.mouseUp('left');
          await waitUntil(() => args);
          await waitUntil(() => uncaught.length >= 3);
          mark(JSON.stringify({ uncaught, args: args.length }));
        })();`, { nodeOptions: ['--force-node-api-uncaught-exceptions-policy=true'] });
      assert.equal(code, 0, stderr);
      const result = JSON.parse(stdout.split('\n').find((l) => l.startsWith('#')).slice(1));
      assert.equal(result.args, 0);
      assert.equal(result.uncaught.length, 3);
      if (message) assert.ok(result.uncaught.every((m) => m === message));
    });
  }
});

describe('a completion callback that throws', () => {
  it('is an uncaught exception; the worker is deleted, the busy mark released and a new pick starts', async () => {
    const { code, marks, stderr } = await runChild(`${childPrelude}
      (async () => {
        const uncaught = [];
        process.on('uncaughtException', (e) => uncaught.push(e.message));
        const handles = sim.counts().eventHandles;
        let calls = 0;
        tintaro.startTintaro(() => {}, () => { calls++; throw new Error('completion failed'); });
        escapeMask();
        await waitUntil(() => uncaught.length >= 1);
        // Deleting the worker closes its wake event.
        await waitUntil(() => sim.counts().eventHandles === handles);
        mark(JSON.stringify({ uncaught, calls }));
        await pickAgain('second');
      })();`, { nodeOptions: ['--force-node-api-uncaught-exceptions-policy=true'] });
    assert.equal(code, 0, stderr);
    assert.deepEqual(marks.map((m) => (m.startsWith('{') ? JSON.parse(m) : m)),
      [{ uncaught: ['completion failed'], calls: 1 }, 'second true', 'second done']);
  });
});
