'use strict';
// Running and observing whole picks of tintaro: the Wine tests, the demo and
// the picker benchmark (on both beds) share these.

const { performance } = require('node:perf_hooks');
const { waitFor, withTimeout } = require('./waits.js');

const MASK_CLASS = 'picker_mask_win_cls';
const PREVIEW_CLASS = 'picker_color_win_cls';

// Starts a pick and records what reaches the script. `onDone` runs inside the
// completion callback (before the worker is gone).
function startPick(tintaro, options, { onDone } = {}) {
  const pick = {
    events: [], // { event, hex, keys, at (performance.now()), self }
    completed: false,
    doneArgs: null,
    doneThis: null,
    eventsAfterDone: 0,
    insideDone: undefined,
  };
  let resolveDone;
  pick.done = new Promise((resolve) => { resolveDone = resolve; });
  const args = [
    function listener(ev) {
      if (pick.completed) pick.eventsAfterDone++;
      pick.events.push({ event: ev.event, hex: ev.hex, keys: Object.keys(ev), at: performance.now(), self: this });
    },
    function completion(...doneArgs) {
      pick.doneArgs = doneArgs;
      pick.doneThis = this;
      pick.completed = true;
      if (onDone) pick.insideDone = onDone();
      resolveDone();
    },
  ];
  if (options !== undefined) args.push(options);
  pick.handle = tintaro.startTintaro(...args);
  return pick;
}

async function waitForEvents(pick, count, ms = 15000) {
  await waitFor(() => pick.events.length >= count, { timeout: ms, what: `${count} picker event(s)` });
  return pick.events.slice(0, count);
}

function completion(pick, ms = 30000) {
  return withTimeout(pick.done, ms, 'the completion callback');
}

// Moves the pointer and waits until the platform's cursor position follows.
async function moveTo(input, fixture, x, y) {
  await input.mouseMove(x, y);
  await waitFor(async () => {
    const pos = await fixture.cursor();
    return pos && pos.x === x && pos.y === y;
  }, { what: `the cursor at ${x},${y}` });
}

// Waits until the mask lies under the point (the first tick has spread it).
function maskUnder(fixture, x, y) {
  return waitFor(async () => (await fixture.at(x, y)).className === MASK_CLASS, {
    what: 'the mask under the cursor',
  });
}

// Waits until no mask is left on the desktop.
function maskGone(fixture, ms = 30000) {
  return waitFor(async () => (await fixture.find(MASK_CLASS)) === null, { timeout: ms, what: 'the mask to go' });
}

// Ends a pick that a failed test left running: a left click over the mask.
async function endPick(input, fixture, pick) {
  if (!pick || pick.completed || pick.handle === undefined) return;
  const pos = await fixture.cursor();
  if (pos) await maskUnder(fixture, pos.x, pos.y).catch(() => {});
  await input.click(1);
  await completion(pick).catch(() => {});
}

module.exports = {
  MASK_CLASS, PREVIEW_CLASS, startPick, waitForEvents, completion, moveTo, maskUnder, maskGone, endPick,
};
