'use strict';
// stopTintaro: the calling environment's pick ends as with Escape, from
// wherever the script calls it.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const {
  load, usePickerSandbox, startPick, startCovering, completion, eventCount, waitForMask, waitUntil, tick, runChild, childPrelude,
  MASK_CLASS,
} = require('./support.js');

const { sim, tintaro } = load();

let running = null;
usePickerSandbox(sim);

// A pick that stopTintaro ended: no click, the completion with no argument,
// the mask gone, and a new pick starts.
async function assertStoppedLikeEscape(pick) {
  await completion(pick);
  assert.deepEqual(pick.events.filter((e) => e.event === 'mouseClick'), []);
  assert.deepEqual(pick.doneArgs, []);
  assert.ok(sim.waitForNoQueues(10000), 'the UI thread ends');
  assert.equal(sim.listWindows().filter((w) => w.className === MASK_CLASS && !w.foreign).length, 0);
  const next = (running = await startCovering(sim, tintaro, {}));
  sim.mouseUp('left');
  await completion(next);
  assert.equal(next.events.at(-1).event, 'mouseClick');
}

describe('stopTintaro', () => {
  it('returns false when this environment has no pick', () => {
    assert.equal(tintaro.stopTintaro(), false);
  });

  it('before the mask is up: true, and the pick ends as with Escape', async () => {
    running = startPick(tintaro, { onMouseMoveEnabled: true });
    assert.equal(tintaro.stopTintaro(), true);
    await assertStoppedLikeEscape(running);
  });

  it('while the pick runs: true, and a second call in a row changes nothing', async () => {
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    assert.equal(tintaro.stopTintaro(), true);
    assert.equal(tintaro.stopTintaro(), true);
    await assertStoppedLikeEscape(running);
  });

  it('from the listener: true, and no event comes after the completion', async () => {
    const results = [];
    running = startPick(tintaro, { onMouseMoveEnabled: true }, { listener: () => results.push(tintaro.stopTintaro()) });
    waitForMask(sim);
    tick(sim);
    await eventCount(running, 1);
    await completion(running);
    assert.equal(results[0], true);
    assert.equal(running.eventsAfterDone, 0);
    await assertStoppedLikeEscape(running);
  });

  it('from the completion callback and after the end: false', async () => {
    let inside;
    let doneArgs;
    tintaro.startTintaro(() => {}, (...args) => { doneArgs = args; inside = tintaro.stopTintaro(); });
    const mask = waitForMask(sim);
    sim.setActiveWindow(mask);
    sim.key('Escape');
    await waitUntil(() => doneArgs !== undefined, 'the completion callback');
    assert.deepEqual({ inside, doneArgs, after: tintaro.stopTintaro() }, { inside: false, doneArgs: [], after: false });
  });
});

describe('stopTintaro per environment', () => {
  // A Worker's pick is its own: the main thread cannot stop it, and a
  // Worker cannot stop the main thread's pick.
  it('stops only the pick that the calling environment started', async () => {
    const { code, marks, stderr } = await runChild(`${childPrelude}
      const { Worker } = require('node:worker_threads');
      (async () => {
        const worker = new Worker(\`
          const { parentPort } = require('node:worker_threads');
          const tintaro = require(process.env.TINTARO_NODE);
          parentPort.on('message', (m) => {
            if (m === 'start') {
              tintaro.startTintaro(() => {}, (...a) => parentPort.postMessage('worker done ' + a.length));
              parentPort.postMessage('worker started');
            } else {
              parentPort.postMessage('worker stop ' + tintaro.stopTintaro());
            }
          });
        \`, { eval: true });
        const seen = [];
        worker.on('message', (m) => seen.push(m));
        const ask = async (m, reply) => { worker.postMessage(m); await waitUntil(() => seen.some((s) => s.startsWith(reply))); };
        await ask('start', 'worker started');
        sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
        sim.waitIdle(10000);
        mark('main stop ' + tintaro.stopTintaro());
        tick();
        mark('mask ' + (sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 100 }) !== 0));
        await ask('stop', 'worker stop');
        await waitUntil(() => seen.some((s) => s.startsWith('worker done')));
        mark(seen.slice(1).join(', '));
        sim.waitForNoQueues(10000);
        let mainDone;
        // The Worker's pick gives the process back once its completion
        // callback has returned, which may be after its message came.
        await waitUntil(() => tintaro.startTintaro(() => {}, (...a) => { mainDone = a.length; }) !== undefined);
        sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
        sim.waitIdle(10000);
        seen.length = 0;
        await ask('other', 'worker stop');
        tick();
        mark(seen[0] + ', main running ' + (mainDone === undefined));
        mark('main stop ' + tintaro.stopTintaro());
        await waitUntil(() => mainDone !== undefined);
        mark('main done ' + mainDone);
        await worker.terminate();
      })();`);
    assert.equal(code, 0, stderr);
    assert.deepEqual(marks, ['main stop false', 'mask true', 'worker stop true, worker done 0',
      'worker stop false, main running true', 'main stop true', 'main done 0']);
  });
});
