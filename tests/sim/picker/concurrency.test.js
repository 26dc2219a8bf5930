'use strict';
// One pick per process whatever the threads: worker_threads racing to start a
// pick, startTintaro called again from inside its own option reading (a
// getter, a Proxy trap), and progress lines of the script threads and the
// worker thread written whole.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { types } = require('node:util');
const {
  load, usePickerSandbox, startPick, escapePick, waitForMask, runChild, childPrelude, MASK_CLASS,
} = require('./support.js');

const { sim, tintaro } = load();

const CHILD_TIMEOUT_MS = 120000;

// Every line the module writes (the parameter index aside).
const MODULE_LINE = /^(StartTintaro (Init|called|not busy|before parsing params|create worker|return worker|parsing a param \d+)|Tintaro::Execute( finished)?)$/;

function marksOf(lines) {
  return lines.filter((l) => l.startsWith('#')).map((l) => l.slice(1));
}

function strayLines(lines) {
  return lines.filter((l) => !l.startsWith('#') && !MODULE_LINE.test(l));
}

describe('worker threads racing', () => {
  it('six workers released together start exactly one pick, round after round', async () => {
    const ROUNDS = 12;
    const WORKERS = 6;
    const { code, stderr, lines } = await runChild(`${childPrelude}
      const { Worker } = require('node:worker_threads');
      // flags[0]: the round the workers may start; flags[1]: workers waiting.
      const shared = new SharedArrayBuffer(8);
      const flags = new Int32Array(shared);
      const source = \`
        const { parentPort, workerData } = require('node:worker_threads');
        const tintaro = require(process.env.TINTARO_NODE);
        const flags = new Int32Array(workerData);
        parentPort.on('message', (round) => {
          Atomics.add(flags, 1, 1);
          Atomics.wait(flags, 0, round - 1);
          const pick = tintaro.startTintaro(() => {}, () => parentPort.postMessage({ round, done: true }));
          parentPort.postMessage({ round, started: pick !== undefined });
        });\`;
      (async () => {
        const replies = [];
        const workers = [];
        for (let i = 0; i < ${WORKERS}; i++) {
          const worker = new Worker(source, { eval: true, workerData: shared });
          worker.on('message', (m) => replies.push(m));
          workers.push(worker);
        }
        for (let round = 1; round <= ${ROUNDS}; round++) {
          Atomics.store(flags, 1, 0);
          for (const worker of workers) worker.postMessage(round);
          await waitUntil(() => Atomics.load(flags, 1) === ${WORKERS});
          Atomics.store(flags, 0, round);
          Atomics.notify(flags, 0);
          await waitUntil(() => replies.filter((r) => r.round === round && 'started' in r).length === ${WORKERS});
          const started = replies.filter((r) => r.round === round && r.started).length;
          mark('started ' + started);
          if (started !== 1) process.exit(3);
          escapeMask();
          await waitUntil(() => replies.some((r) => r.round === round && r.done));
        }
        for (const worker of workers) await worker.terminate();
      })();`, { timeoutMs: CHILD_TIMEOUT_MS });
    assert.deepEqual(marksOf(lines), Array(ROUNDS).fill('started 1'), stderr);
    assert.equal(code, 0, stderr);
    assert.deepEqual(strayLines(lines), [], 'every progress line is whole');
    assert.equal(lines.filter((l) => l === 'StartTintaro called').length, ROUNDS * WORKERS);
    assert.equal(lines.filter((l) => l === 'Tintaro::Execute').length, ROUNDS);
  });
});

// A fault here leaves a second pick running: the time-out fails the test
// instead of leaving it waiting.
describe('startTintaro called while it reads its own options', { timeout: 60000 }, () => {
  let running = null;
  usePickerSandbox(sim);

  const again = () => tintaro.startTintaro(() => {}, () => {});
  const reentrant = [
    ['a getter', (inner) => ({ get showText() { inner.push(again()); return true; } })],
    ['a Proxy ownKeys trap', (inner) => new Proxy({ showPreview: true }, {
      ownKeys(target) { inner.push(again()); return Reflect.ownKeys(target); },
    })],
    ['a Proxy get trap', (inner) => new Proxy({ previewSize: 20 }, {
      get(target, key) { inner.push(again()); return target[key]; },
    })],
  ];
  for (const [name, makeOptions] of reentrant) {
    it(`from ${name}: the inner call is refused and only the outer pick runs, to a normal end`, async () => {
      const inner = [];
      running = startPick(tintaro, makeOptions(inner));
      assert.ok(types.isExternal(running.external));
      assert.ok(inner.length >= 1);
      assert.ok(inner.every((r) => r === undefined), 'every inner call is refused');
      waitForMask(sim);
      assert.equal(sim.callLog({ api: 'CreateEventW' }).length, 1, 'one pick was made');
      await escapePick(sim, running);
      assert.deepEqual(running.doneArgs, []);
      assert.equal(sim.callLog({ api: 'CreateWindowExW' }).filter((c) => c.args.className === MASK_CLASS).length, 1);
      running = startPick(tintaro, {});
      assert.ok(types.isExternal(running.external), 'the mark went with the pick');
    });
  }

  it('from a getter whose value is then refused: the TypeError releases the mark for the next call', async () => {
    const inner = [];
    const options = { get showPreview() { inner.push(again()); return 'yes'; } };
    assert.throws(() => tintaro.startTintaro(() => {}, () => {}, options),
      { name: 'TypeError', message: 'showPreview must be a boolean' });
    assert.deepEqual(inner, [undefined]);
    assert.equal(sim.callLog({ api: 'CreateEventW' }).length, 0, 'nothing was started');
    running = startPick(tintaro, {});
    assert.ok(types.isExternal(running.external));
    waitForMask(sim);
    await escapePick(sim, running);
    assert.deepEqual(running.doneArgs, []);
  });
});

describe('progress lines', () => {
  it('from the script thread and the worker thread never mix inside a line', async () => {
    const ROUNDS = 40;
    const REFUSED = 300;
    const { code, stderr, lines } = await runChild(`${childPrelude}
      (async () => {
        for (let round = 0; round < ${ROUNDS}; round++) {
          let done = false;
          tintaro.startTintaro(() => {}, () => { done = true; });
          // Refused calls write "StartTintaro called" while the worker
          // writes its first line, and again while it writes its last.
          for (let i = 0; i < ${REFUSED}; i++) tintaro.startTintaro();
          escapeMask();
          for (let i = 0; i < ${REFUSED}; i++) tintaro.startTintaro();
          await waitUntil(() => done);
        }
      })();`, { timeoutMs: CHILD_TIMEOUT_MS });
    assert.equal(code, 0, stderr);
    assert.deepEqual(strayLines(lines), []);
    assert.equal(lines.filter((l) => l === 'StartTintaro called').length, ROUNDS * (1 + 2 * REFUSED));
    assert.equal(lines.filter((l) => l === 'Tintaro::Execute').length, ROUNDS);
    assert.equal(lines.filter((l) => l === 'Tintaro::Execute finished').length, ROUNDS);
  });
});
