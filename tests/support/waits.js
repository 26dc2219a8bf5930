'use strict';
// Waiting in tests, benchmarks and the demo: a pause, a poll until a
// condition holds, and a promise given a time limit.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` (sync or async) until it returns a truthy value, and resolves
// to that value; rejects naming `what` after `timeout` ms. `interval` 0 polls
// once a turn of the event loop (setImmediate), so that what a native thread
// posts to the loop gets through between polls.
async function waitFor(probe, { timeout = 15000, interval = 25, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await (interval > 0 ? sleep(interval) : new Promise((resolve) => setImmediate(resolve)));
  }
}

// `promise`, or a rejection naming `what` after `ms` ms.
function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

module.exports = { sleep, waitFor, withTimeout };
