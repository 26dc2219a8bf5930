'use strict';
// A pick ends with the environment that started it: process.exit() or a fatal
// exception while a pick runs ends the process; a worker_threads Worker that
// is terminated, calls process.exit() or dies of an exception during its pick
// ends without a crash, takes the mask down and leaves the module free for
// the next pick. Each scenario runs in a child node process.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { runChild, childPrelude, MASK_CLASS } = require('./support.js');

// Gives up on a child that does not end: a hang fails the test.
const CHILD_TIMEOUT_MS = 30000;

// Source of a worker that starts a pick with mouse-move events, reports
// 'started' or 'refused', 'events' after three events and 'done' from the
// completion callback, and ends itself the way the parent asks.
const pickWorker = `
  const { parentPort } = require('node:worker_threads');
  const tintaro = require(process.env.TINTARO_NODE);
  let events = 0;
  const started = tintaro.startTintaro(
    () => { if (++events === 3) parentPort.postMessage('events'); },
    () => parentPort.postMessage('done'),
    { onMouseMoveEnabled: true });
  parentPort.postMessage(started === undefined ? 'refused' : 'started');
  parentPort.on('message', (how) => {
    if (how === 'exit') process.exit(0);
    if (how === 'throw') setImmediate(() => { throw new Error('fatal in the worker'); });
  });
`;

describe('the process ends during a pick', () => {
  const cases = [
    ['process.exit() on the main thread', 'main', 'process.exit(7);', 7],
    ['a fatal uncaught exception', 'main', 'setImmediate(() => { throw new Error("fatal from the script"); });', 1],
    ['process.exit() while a worker picks', 'worker', 'process.exit(5);', 5],
  ];
  for (const [name, where, ending, status] of cases) {
    it(`${name}: the process exits with its status`, async () => {
      const { code, signal, stderr, marks } = await runChild(`${childPrelude}
        const { Worker } = require('node:worker_threads');
        (async () => {
          // Ticks come by themselves, so events are under way as it ends.
          sim.setRealTime(true);
          let events = 0;
          if (${JSON.stringify(where)} === 'main') {
            tintaro.startTintaro(() => { events++; }, () => mark('done'), { onMouseMoveEnabled: true });
          } else {
            const worker = new Worker(${JSON.stringify(pickWorker)}, { eval: true });
            worker.on('message', (m) => { if (m === 'events') events = 3; });
          }
          sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
          await waitUntil(() => events >= 3);
          mark('ending');
          ${ending}
        })();`, { timeoutMs: CHILD_TIMEOUT_MS });
      assert.equal(signal, null, stderr);
      assert.equal(code, status, stderr);
      assert.deepEqual(marks, ['ending'], 'no completion callback');
      if (status === 1) assert.match(stderr, /fatal from the script/);
    });
  }
});

describe('a worker ends during its pick', () => {
  const endings = [
    ['worker.terminate()', 'terminate'],
    ['process.exit() inside the worker', 'exit'],
    ['an uncaught exception in the worker', 'throw'],
  ];
  const moments = [
    ['while events flow', 'events'],
    ['right after the pick started', 'started'],
  ];
  for (const [name, how] of endings) {
    for (const [when, after] of moments) {
      it(`${name} ${when}: no crash, the mask goes, nothing is left, and a new pick starts`, async () => {
        const { code, signal, stderr, marks } = await runChild(`${childPrelude}
          const { Worker } = require('node:worker_threads');
          (async () => {
            const baseline = sim.counts();
            sim.setRealTime(true);
            const worker = new Worker(${JSON.stringify(pickWorker)}, { eval: true });
            const seen = [];
            worker.on('message', (m) => seen.push(m));
            worker.on('error', (e) => mark('worker error ' + e.message));
            const exited = new Promise((resolve) => worker.once('exit', resolve));
            await waitUntil(() => seen.includes(${JSON.stringify(after)}));
            if (${JSON.stringify(how)} === 'terminate') worker.terminate();
            else worker.postMessage(${JSON.stringify(how)});
            const status = await exited;
            mark('worker exited ' + (status === 0 || status === 1));
            mark('queues gone ' + sim.waitForNoQueues(10000));
            sim.setRealTime(false);
            const after = sim.counts();
            mark(JSON.stringify({ windows: after.windows, lost: after.windowsLostAtThreadExit,
              events: after.eventHandles - baseline.eventHandles, timers: after.timers,
              cursors: after.cursors - baseline.cursors }));
            mark('completion in worker ' + seen.includes('done'));
            await pickAgain('next');
          })();`, { timeoutMs: CHILD_TIMEOUT_MS });
        assert.equal(signal, null, stderr);
        assert.equal(code, 0, stderr);
        assert.deepEqual(marks.filter((m) => !m.startsWith('worker error')), [
          'worker exited true',
          'queues gone true',
          JSON.stringify({ windows: 0, lost: 0, events: 0, timers: 0, cursors: 0 }),
          'completion in worker false',
          'next true',
          'next done',
        ]);
        if (how === 'throw') assert.ok(marks.includes('worker error fatal in the worker'));
      });
    }
  }
});
