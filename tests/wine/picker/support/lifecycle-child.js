'use strict';
// A pick and the end of its environment, in a process of its own. Reports on
// standard error, one line each ("ending", "worker exited", "next started
// true", "next done", "started N", ...); standard output holds the module's
// progress lines.
//   node lifecycle-child.js <path of tintaro.node> <scenario>
// Scenarios:
//   exit, fatal           process.exit(7) / an uncaught exception during a pick
//   exit-while-worker     process.exit(5) while a worker_threads Worker picks
//   worker-terminate, worker-exit, worker-throw
//                         the picking worker is terminated / calls
//                         process.exit() / throws; then, after a line "next"
//                         on standard input, a new pick starts here
//   race ROUNDS           six workers released together, ROUNDS times; each
//                         round's pick is ended with clicks

const { Worker } = require('node:worker_threads');
const readline = require('node:readline');
const path = require('node:path');

const [tintaroPath, scenario, roundsText] = process.argv.slice(2);
const say = (text) => process.stderr.write(`${text}\n`);
const { waitFor } = require('../../../support/waits.js');

// true once `condition` holds, false after `ms` ms.
const waitUntil = (condition, ms = 30000) => waitFor(condition, { timeout: ms, interval: 10 }).then(() => true, () => false);

// Starts a pick with mouse-move events; posts 'started' or 'refused', 'events'
// after two events, 'done' from the completion callback; ends itself as asked.
// With a round number as workerData.round it waits at a barrier first.
const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const tintaro = require(workerData.tintaroPath);
  const start = (round) => {
    let events = 0;
    const pick = tintaro.startTintaro(
      () => { if (++events === 2) parentPort.postMessage({ round, kind: 'events' }); },
      () => parentPort.postMessage({ round, kind: 'done' }),
      { onMouseMoveEnabled: true });
    parentPort.postMessage({ round, kind: pick === undefined ? 'refused' : 'started' });
  };
  parentPort.on('message', (m) => {
    if (m === 'exit') process.exit(0);
    if (m === 'throw') setImmediate(() => { throw new Error('fatal in the worker'); });
    if (typeof m === 'number') {
      const flags = new Int32Array(workerData.shared);
      Atomics.add(flags, 1, 1);
      Atomics.wait(flags, 0, m - 1);
      start(m);
    }
  });
  if (!workerData.shared) start(0);
`;

function pickingWorker(extra = {}) {
  const messages = [];
  const worker = new Worker(workerSource, { eval: true, workerData: { tintaroPath, ...extra } });
  worker.on('message', (m) => messages.push(m));
  worker.on('error', (e) => say(`worker error ${e.message}`));
  return { worker, messages, has: (kind, round = 0) => messages.some((m) => m.kind === kind && m.round === round) };
}

async function mainPickEnding(ending) {
  let events = 0;
  const tintaro = require(tintaroPath);
  tintaro.startTintaro(() => { events++; }, () => say('done'), { onMouseMoveEnabled: true });
  await waitUntil(() => events >= 2);
  say('ending');
  ending();
}

async function workerEnding(how) {
  const { worker, has } = pickingWorker();
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  await waitUntil(() => has('events'));
  const asked = Date.now();
  if (how === 'terminate') worker.terminate();
  else worker.postMessage(how);
  await exited;
  say(`the worker ended ${Date.now() - asked} ms after it was asked to`);
  say(`worker exited, completion seen ${has('done')}`);
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (line !== 'next') continue;
    const tintaro = require(tintaroPath);
    let done = false;
    const next = tintaro.startTintaro(() => {}, () => { done = true; });
    say(`next started ${next !== undefined}`);
    await waitUntil(() => done, 60000);
    say(`next done ${done}`);
    lines.close();
  }
}

async function race(rounds) {
  const input = require(path.join(__dirname, '..', '..', '..', 'support', 'input.js'));
  const shared = new SharedArrayBuffer(8);
  const flags = new Int32Array(shared);
  const workers = Array.from({ length: 6 }, () => pickingWorker({ shared }));
  for (let round = 1; round <= rounds; round++) {
    Atomics.store(flags, 1, 0);
    for (const { worker } of workers) worker.postMessage(round);
    await waitUntil(() => Atomics.load(flags, 1) === workers.length);
    Atomics.store(flags, 0, round);
    Atomics.notify(flags, 0);
    await waitUntil(() => workers.every((w) => w.has('started', round) || w.has('refused', round)));
    const winners = workers.filter((w) => w.has('started', round));
    say(`started ${winners.length}`);
    if (winners.length !== 1) process.exit(3);
    const [winner] = winners;
    // The mask lies under the cursor once a tick has spread it and the
    // display shows it; a click that comes earlier is tried again.
    await waitUntil(() => winner.has('events', round));
    while (!winner.has('done', round)) {
      await input.click(1);
      await waitUntil(() => winner.has('done', round), 2000);
    }
  }
  for (const { worker } of workers) await worker.terminate();
  say('race over');
}

switch (scenario) {
  case 'exit':
    mainPickEnding(() => process.exit(7));
    break;
  case 'fatal':
    mainPickEnding(() => setImmediate(() => { throw new Error('fatal from the script'); }));
    break;
  case 'exit-while-worker': {
    const { has } = pickingWorker();
    waitUntil(() => has('events')).then(() => {
      say('ending');
      process.exit(5);
    });
    break;
  }
  case 'worker-terminate':
  case 'worker-exit':
  case 'worker-throw':
    workerEnding(scenario.slice('worker-'.length));
    break;
  case 'race':
    race(Number(roundsText));
    break;
  default:
    throw new Error(`unknown scenario ${scenario}`);
}
