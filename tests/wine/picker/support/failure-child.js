'use strict';
// A pick whose script side fails or is tampered with, in a process of its own
// that ends the pick itself with stopTintaro. Reports one JSON line on
// standard error: what the process saw. Standard output holds the module's
// progress lines.
//   node failure-child.js <path of tintaro.node> <scenario>
// Scenarios:
//   listener      a throwing listener: 'uncaughtException' for each event
//   completion    a throwing completion callback: 'uncaughtException', and
//                 a new pick started from its handler
//   worker-listener, worker-completion
//                 the same inside a worker_threads Worker: its 'error' event
//   prototype     setters for "event" and "hex" on Object.prototype: the
//                 events' own property descriptors

const { Worker } = require('node:worker_threads');

const [tintaroPath, scenario] = process.argv.slice(2);
const report = (value) => process.stderr.write(`${JSON.stringify(value)}\n`);
const { sleep, waitFor } = require('../../../support/waits.js');
const waitUntil = (condition, ms = 30000) => waitFor(condition, { timeout: ms, interval: 10, what: `the ${scenario} scenario` });

const scenarios = {
  async listener() {
    const tintaro = require(tintaroPath);
    const uncaught = [];
    process.on('uncaughtException', (e) => uncaught.push(e.message));
    let doneArgs;
    tintaro.startTintaro(() => { throw new Error('listener failed'); }, (...a) => { doneArgs = a; },
      { onMouseMoveEnabled: true, showPreview: false });
    await waitUntil(() => uncaught.length >= 2);
    const stopped = tintaro.stopTintaro();
    await waitUntil(() => doneArgs !== undefined);
    // A later report (a second one of the same failure) would come by now.
    await sleep(300);
    report({ stopped, doneArgs: doneArgs.length, uncaught: [...new Set(uncaught)], atLeastTwo: uncaught.length >= 2 });
  },

  async completion() {
    const tintaro = require(tintaroPath);
    const uncaught = [];
    let next;
    let nextDone;
    process.on('uncaughtException', (e) => {
      uncaught.push(e.message);
      next = tintaro.startTintaro(() => {}, (...a) => { nextDone = a.length; }, { showPreview: false });
    });
    tintaro.startTintaro(() => {}, () => { throw new Error('completion failed'); }, { showPreview: false });
    tintaro.stopTintaro();
    await waitUntil(() => next !== undefined || uncaught.length > 0);
    const nextStarted = next !== undefined;
    if (nextStarted) tintaro.stopTintaro();
    await waitUntil(() => !nextStarted || nextDone !== undefined);
    report({ uncaught, nextStarted, nextDone });
  },

  async worker(kind) {
    const listener = kind === 'listener' ? '() => { throw new Error("listener failed"); }' : '() => {}';
    const onDone = kind === 'completion' ? '() => { throw new Error("completion failed"); }' : '() => {}';
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const tintaro = require(workerData);
      tintaro.startTintaro(${listener}, ${onDone}, { onMouseMoveEnabled: true, showPreview: false });
      // The completion's failure needs an end: the listener's comes by itself.
      if (${kind === 'completion'}) setTimeout(() => tintaro.stopTintaro(), 300);
    `, { eval: true, workerData: tintaroPath });
    const errors = [];
    let exitCode;
    worker.on('error', (e) => errors.push(e.message));
    worker.on('exit', (c) => { exitCode = c; });
    await waitUntil(() => exitCode !== undefined);
    // The pick went with the Worker: this environment can start the next one.
    const tintaro = require(tintaroPath);
    let nextDone;
    await waitUntil(() => tintaro.startTintaro(() => {}, (...a) => { nextDone = a.length; }, { showPreview: false }) !== undefined);
    tintaro.stopTintaro();
    await waitUntil(() => nextDone !== undefined);
    report({ errors, exitCode, nextDone });
  },

  async prototype() {
    const seen = [];
    for (const key of ['event', 'hex']) {
      Object.defineProperty(Object.prototype, key, {
        set(v) { seen.push(`${key}=${v}`); }, get() { return 'inherited'; }, configurable: true,
      });
    }
    const tintaro = require(tintaroPath);
    const events = [];
    let done = false;
    tintaro.startTintaro((e) => events.push(e), () => { done = true; }, { onMouseMoveEnabled: true, showPreview: false });
    await waitUntil(() => events.length >= 2);
    tintaro.stopTintaro();
    await waitUntil(() => done);
    for (const key of ['event', 'hex']) delete Object.prototype[key];
    report({ seen, events: events.slice(0, 2).map((e) => Object.getOwnPropertyDescriptors(e)) });
  },
};

const run = scenario.startsWith('worker-') ? () => scenarios.worker(scenario.slice(7)) : scenarios[scenario];
run().catch((error) => {
  report({ failed: String(error && error.stack) });
  process.exitCode = 1;
});
