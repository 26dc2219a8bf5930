'use strict';
// Running and observing region picks of tintaro (pickRegion) under Wine: the
// Wine tests, the demo and the region benchmark share these. Points are
// Windows screen coordinates; monitors { left, top, right, bottom } as the
// color fixture's monitors() gives them.

const input = require('./input.js');
const { ColorFixture } = require('./color-fixture.js');
const { waitFor, withTimeout } = require('./waits.js');

// The class of the overlay windows, one over each monitor.
const OVERLAY_CLASS = 'tintaro_region_overlay_cls';

const RESULT_TIMEOUT_MS = 20000;

// Starts a region pick and records how it settles:
// { promise, settled, result, error, done } (`done` resolves either way).
function startRegionPick(tintaro, options) {
  const pick = { settled: false, result: undefined, error: undefined };
  pick.promise = options === undefined ? tintaro.pickRegion() : tintaro.pickRegion(options);
  pick.done = pick.promise.then(
    (result) => { pick.settled = true; pick.result = result; },
    (error) => { pick.settled = true; pick.error = error; },
  );
  return pick;
}

// The selection, or a rejection naming what the test was waiting for.
async function selection(pick, ms = RESULT_TIMEOUT_MS) {
  await withTimeout(pick.done, ms, 'the region pick to settle');
  if (pick.error) throw pick.error;
  return pick.result;
}

// The rejection of a pick that is to fail.
async function rejection(pick, ms = RESULT_TIMEOUT_MS) {
  await withTimeout(pick.done, ms, 'the region pick to settle');
  if (!pick.error) throw new Error(`the region pick resolved with ${JSON.stringify(pick.result)} instead of rejecting`);
  return pick.error;
}

// The monitors as EnumDisplayMonitors gives them ({ left, top, right,
// bottom, primary }), the primary first, then by place: read by the color
// fixture (with one pixel-sized window, as it needs one) before the windows
// of a desk are placed on them.
async function desktopMonitors() {
  const probe = await ColorFixture.start([{ left: 0, top: 0, width: 1, height: 1, color: '000000' }]);
  try {
    const monitors = await probe.monitors();
    return monitors.sort((a, b) => (b.primary - a.primary) || (a.left - b.left) || (a.top - b.top));
  } finally {
    await probe.close();
  }
}

const centreOf = (m) => ({ x: Math.floor((m.left + m.right) / 2), y: Math.floor((m.top + m.bottom) / 2) });

// Whether the overlay lies under `point` (WindowFromPoint, as the color
// fixture, a process of its own, reads it).
async function overlayAt(fixture, { x, y }) {
  return (await fixture.at(x, y)).className === OVERLAY_CLASS;
}

// Waits until an overlay lies over every monitor (at each one's centre, or
// at `points`).
function overlayUp(fixture, monitors, { points = monitors.map(centreOf), timeout = 15000 } = {}) {
  return waitFor(async () => {
    for (const point of points) if (!(await overlayAt(fixture, point))) return false;
    return true;
  }, { timeout, what: 'the region overlay over every monitor' });
}

// Waits until no overlay is left on any monitor.
function overlayGone(fixture, monitors, { timeout = 15000 } = {}) {
  return waitFor(async () => {
    for (const point of monitors.map(centreOf)) if (await overlayAt(fixture, point)) return false;
    return true;
  }, { timeout, what: 'the region overlay to go' });
}

// The moments of a drag from the cursor's place to `to` (the cursor is
// already at the press point): the press, `moves` moves on the straight
// line one `periodMs` apart, the release. Starts `leadMs` from now.
function dragSteps(from, to, { moves = 6, periodMs = 16, leadMs = 200, button = 1, release = true } = {}) {
  const t = input.epochNow() + leadMs;
  const steps = [{ at: t, op: 'down', button }];
  for (let i = 1; i <= moves; i++) {
    steps.push({
      at: t + 30 + i * periodMs,
      op: 'move',
      x: Math.round(from.x + ((to.x - from.x) * i) / moves),
      y: Math.round(from.y + ((to.y - from.y) * i) / moves),
    });
  }
  if (release) steps.push({ at: t + 30 + moves * periodMs + 40, op: 'up', button });
  return steps;
}

// A drag with real input: the cursor to `from` (waiting until the platform
// sees it there), the left button pressed, moved to `to`, released.
async function drag(fixture, from, to, options = {}) {
  await moveCursor(fixture, from);
  const which = options.button ?? 1;
  held.buttons.add(which);
  await input.timedInput(dragSteps(from, to, options));
  if (options.release !== false) held.buttons.delete(which);
}

// Moves the pointer and waits until the platform's cursor position follows.
async function moveCursor(fixture, { x, y }) {
  await input.mouseMove(x, y);
  await waitFor(async () => {
    const pos = await fixture.cursor();
    return pos && pos.x === x && pos.y === y;
  }, { what: `the cursor at ${x},${y}` });
}

// What the helpers hold down, so that a failed test's left-overs are let go
// (and only those: a release of a button that is not down would reach the
// window under the cursor).
const held = { buttons: new Set(), alt: false };

// A button pressed or released now (through XTest, as a drag's are).
async function button(op, which = 1) {
  await input.timedInput([{ at: input.epochNow() + 150, op, button: which }]);
  if (op === 'down') held.buttons.add(which);
  else held.buttons.delete(which);
}

// Alt held down (with `focus`, the X focus first to the window under the
// pointer) or let go.
async function holdAlt({ focus = true } = {}) {
  await input.keyDown('Alt_L', { focus });
  held.alt = true;
}
async function releaseAlt() {
  await input.keyUp('Alt_L');
  held.alt = false;
}

// Ends a region pick that a failed test left running, and lets go of what a
// test left held.
async function endRegionPick(tintaro, pick) {
  for (const which of [...held.buttons]) await button('up', which).catch(() => {});
  if (held.alt) await releaseAlt().catch(() => {});
  if (!pick || pick.settled) return;
  tintaro.stopTintaro();
  await withTimeout(pick.done, RESULT_TIMEOUT_MS, 'a left-over region pick to end').catch(() => {});
}

// The rectangle { x, y, width, height } of the pixels from `a` to `b`, both included.
function pixelsBetween(a, b) {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, width: Math.abs(a.x - b.x) + 1, height: Math.abs(a.y - b.y) + 1 };
}

module.exports = {
  OVERLAY_CLASS, desktopMonitors, startRegionPick, selection, rejection, centreOf, overlayAt, overlayUp, overlayGone,
  dragSteps, drag, moveCursor, button, holdAlt, releaseAlt, endRegionPick, pixelsBetween,
};
