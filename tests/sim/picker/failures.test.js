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
      (e) => e instanceof Error && e.message === 'CreateEventW failed (GetLastError 1450)' &&
        e.code === 'ERR_TINTARO_PLATFORM' && e.syscall === 'CreateEventW' && e.errno === 1450);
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
    assert.deepEqual({ ...running.doneArgs[0] }, {}, 'no platform call failed: no code, syscall or errno');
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
  // Without the policy flag node 20 would only warn (DEP0168) and drop an
  // exception left pending by a Node-API callback; with it, it reports it
  // itself. Either way each failure must be reported once.
  const policies = [
    ['node\'s default policy', []],
    ['--force-node-api-uncaught-exceptions-policy', ['--force-node-api-uncaught-exceptions-policy=true']],
  ];
  for (const [policy, nodeOptions] of policies) {
    for (const [name, listener, message] of listeners) {
      it(`${name}, ${policy}: each event is an uncaught exception, the pick goes on and completes`, async () => {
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
            // A report that came twice would show up by now.
            await new Promise((r) => setTimeout(r, 50));
            mark(JSON.stringify({ uncaught, args: args.length }));
          })();`, { nodeOptions });
        assert.equal(code, 0, stderr);
        assert.doesNotMatch(stderr, /DEP0168/);
        const result = JSON.parse(stdout.split('\n').find((l) => l.startsWith('#')).slice(1));
        assert.equal(result.args, 0);
        assert.equal(result.uncaught.length, 3);
        if (message) assert.ok(result.uncaught.every((m) => m === message));
      });
    }
  }

  it('with no uncaughtException listener, a throwing listener ends the process as uncaught', async () => {
    const { code, stderr, marks } = await runChild(`${childPrelude}
      sim.setScreenColor(0x123456);
      tintaro.startTintaro(() => { throw new Error("listener failed"); }, () => mark('done'),
        { onMouseMoveEnabled: true });
      sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
      sim.waitIdle(10000);
      tick();
      setTimeout(() => mark('still running'), 5000);`);
    assert.equal(code, 1, stderr);
    assert.match(stderr, /Error: listener failed/);
    assert.deepEqual(marks, []);
  });
});

describe('a completion callback that throws', () => {
  for (const [policy, nodeOptions] of [['node\'s default policy', []],
    ['--force-node-api-uncaught-exceptions-policy', ['--force-node-api-uncaught-exceptions-policy=true']]]) {
    it(`is an uncaught exception (${policy}); the worker is deleted, the busy mark released and a new pick starts`, async () => {
      const { code, marks, stderr } = await runChild(`${childPrelude}
        (async () => {
          const uncaught = [];
          let fromHandler;
          process.on('uncaughtException', (e) => {
            uncaught.push(e.message);
            // The pick is over when its failure is reported.
            fromHandler = tintaro.startTintaro(() => {}, () => { fromHandler = 'done'; });
          });
          const handles = sim.counts().eventHandles;
          let calls = 0;
          tintaro.startTintaro(() => {}, () => { calls++; throw new Error('completion failed'); });
          escapeMask();
          await waitUntil(() => uncaught.length >= 1);
          mark('handler started ' + require('node:util').types.isExternal(fromHandler));
          escapeMask();
          await waitUntil(() => fromHandler === 'done');
          // Deleting the workers closes their wake events.
          await waitUntil(() => sim.counts().eventHandles === handles);
          mark(JSON.stringify({ uncaught, calls }));
          await pickAgain('second');
        })();`, { nodeOptions });
      assert.equal(code, 0, stderr);
      assert.doesNotMatch(stderr, /DEP0168/);
      assert.deepEqual(marks.map((m) => (m.startsWith('{') ? JSON.parse(m) : m)),
        ['handler started true', { uncaught: ['completion failed'], calls: 1 }, 'second true', 'second done']);
    });
  }
});

describe('failures in a Worker', () => {
  // The Worker's own uncaught exception: its 'error' event in the parent, and
  // the Worker ends, taking its pick's mask down with it.
  const cases = [
    ['a throwing listener', '() => { throw new Error("listener failed"); }', '() => {}', 'listener failed'],
    ['a throwing completion callback', '() => {}', '() => { throw new Error("completion failed"); }', 'completion failed'],
  ];
  for (const [name, listener, onDone, message] of cases) {
    it(`${name} reaches the Worker's 'error' event; the mask goes and a new pick starts`, async () => {
      const { code, marks, stderr } = await runChild(`${childPrelude}
        const { Worker } = require('node:worker_threads');
        (async () => {
          sim.setScreenColor(0x123456);
          const worker = new Worker(\`
            const { parentPort } = require('node:worker_threads');
            const sim = require(process.env.WIN32SIM_NODE);
            const tintaro = require(process.env.TINTARO_NODE);
            tintaro.startTintaro(${listener}, ${onDone}, { onMouseMoveEnabled: true });
            parentPort.postMessage('started');
          \`, { eval: true });
          const errors = [];
          let exitCode;
          worker.on('error', (e) => errors.push(e.message));
          worker.on('exit', (c) => { exitCode = c; });
          await new Promise((r) => worker.once('message', r));
          sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
          sim.waitIdle(10000);
          if (${JSON.stringify(name)}.includes('listener')) tick(); else escapeMask();
          await waitUntil(() => exitCode !== undefined);
          mark(JSON.stringify({ errors, exitCode }));
          sim.waitForNoQueues(10000);
          mark('masks ' + sim.listWindows().filter((w) => w.className === '${MASK_CLASS}').length);
          await pickAgain('next');
        })();`);
      assert.equal(code, 0, stderr);
      assert.deepEqual(marks.map((m) => (m.startsWith('{') ? JSON.parse(m) : m)),
        [{ errors: [message], exitCode: 1 }, 'masks 0', 'next true', 'next done']);
    });
  }
});

describe('event objects', () => {
  // What a script may have put on Object.prototype: the event must still hold
  // "event" and "hex" as its own data properties with the picked values.
  const prototypes = [
    ['setters for both keys', `for (const key of ['event', 'hex'])
       Object.defineProperty(Object.prototype, key, { set(v) { seen.push(key + '=' + v); }, get() { return 'inherited'; }, configurable: true });`],
    ['read-only values for both keys', `for (const key of ['event', 'hex'])
       Object.defineProperty(Object.prototype, key, { value: 'inherited', writable: false, configurable: true });`],
  ];
  for (const [name, setup] of prototypes) {
    it(`keep their own "event" and "hex" under ${name} on Object.prototype`, async () => {
      const { code, marks, stderr } = await runChild(`${childPrelude}
        (async () => {
          const seen = [];
          ${setup}
          const events = [];
          let done = false;
          sim.setScreenColor(0x123456);
          tintaro.startTintaro((e) => events.push(e), () => { done = true; }, { onMouseMoveEnabled: true });
          sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
          sim.waitIdle(10000);
          tick();
          await waitUntil(() => events.length >= 1);
          sim.mouseUp('left');
          await waitUntil(() => done);
          for (const key of ['event', 'hex']) delete Object.prototype[key];
          mark(JSON.stringify({ seen, events: events.map((e) => Object.getOwnPropertyDescriptors(e)) }));
        })();`);
      assert.equal(code, 0, stderr);
      const { seen, events } = JSON.parse(marks[0]);
      assert.deepEqual(seen, []);
      const own = (value) => ({ value, writable: true, enumerable: true, configurable: true });
      assert.deepEqual(events, [
        { event: own('mouseMove'), hex: own('563412') },
        { event: own('mouseClick'), hex: own('563412') },
      ]);
    });
  }
});
