'use strict';
// wine-runs: monitors-only
// The picker on several monitors (WINE_MONITORS; one of them left of or
// above the primary, so at negative coordinates), under Wine, driven by real
// input: the mask follows the cursor from monitor to monitor; every sample
// and click is the exact color at each monitor's corners and on both sides
// of each boundary; the preview lies beside the cursor, flipped at each
// monitor's own right and bottom edges, also right after a jump; the
// magnifier reads across a boundary and shows black where no monitor is;
// arrows move across monitors. No click of a pick reaches the window
// beneath, also a press timed around the mask's move, and Escape ends a pick
// after any click and wherever the X keyboard focus is. Escape that ends a
// pick is sent where the X focus is, as a user's key is; where a test means
// the key for the window under the pointer, the bridge focuses it first.

const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');
const { performance } = require('node:perf_hooks');

const input = require('../../support/input.js');
const { patternColor } = require('../../support/color-fixture.js');
const { waitFor, sleep } = require('../../support/waits.js');
const { screenImage } = require('../../support/screenshots.js');
const {
  MASK_CLASS, PREVIEW_CLASS, startPick, waitForEvents, completion, moveTo, maskUnder, maskGone,
} = require('../../support/picking.js');
const { pickerDesk } = require('../../support/picker-desk.js');
const { readMagnified } = require('../../support/magnified.js');
const { monitorsOfRun, onMonitor, contains, boundaries } = require('../../support/monitor-layout.js');
const { windowsModulePath } = require('../../modules.js');

const tintaro = require(windowsModulePath('tintaro'));

const MONITORS = monitorsOfRun();
const BOUNDARIES = boundaries(MONITORS);
// Pattern windows (every pixel its own color): one in each corner of each
// monitor, flush with it, and one across the middle of each boundary.
const CORNER = 12;
const ACROSS = 24;
const corners = (m) => [
  { x: m.left, y: m.top }, { x: m.right - 1, y: m.top }, { x: m.left, y: m.bottom - 1 }, { x: m.right - 1, y: m.bottom - 1 },
];
const patterns = [
  ...MONITORS.flatMap((m) => [
    { left: m.left, top: m.top }, { left: m.right - CORNER, top: m.top },
    { left: m.left, top: m.bottom - CORNER }, { left: m.right - CORNER, top: m.bottom - CORNER },
  ].map((p) => ({ ...p, width: CORNER, height: CORNER }))),
  ...BOUNDARIES.map((b) => ({ left: b.x - ACROSS / 2, top: b.y - ACROSS / 2, width: ACROSS, height: ACROSS })),
];
// An application's window in the middle of each monitor: enabled, activated
// by a click, counting its input.
const apps = MONITORS.map((m) => ({
  left: Math.floor((m.left + m.right) / 2) - 150, top: Math.floor((m.top + m.bottom) / 2) - 100, width: 300, height: 200,
}));
const APP_COLORS = ['2a6f3c', '8a1f5e', 'c0c040'];
const WINDOWS = [
  ...patterns.map((p) => ({ ...p, color: 'pattern' })),
  ...apps.map((a, i) => ({ ...a, color: APP_COLORS[i % APP_COLORS.length], app: true })),
];

// The color the screen shows at a point: a pattern window's pixel, an
// application window's color, else the bare screen's black.
function shownAt(x, y) {
  const app = apps.findIndex((a) => x >= a.left && x < a.left + a.width && y >= a.top && y < a.top + a.height);
  if (app >= 0) return APP_COLORS[app % APP_COLORS.length];
  const p = patterns.find((w) => x >= w.left && x < w.left + w.width && y >= w.top && y < w.top + w.height);
  return p ? patternColor(x - p.left, y - p.top) : '000000';
}
const centreOf = (i) => ({ x: apps[i].left + apps[i].width / 2, y: apps[i].top + apps[i].height / 2 });

const desk = pickerDesk(WINDOWS);

before(() => {
  assert.ok(MONITORS.length >= 2, 'at least two monitors');
  assert.ok(BOUNDARIES.length >= 1, 'monitors that meet');
});

// After the cursor went to (x, y): the mask is over its monitor (the tick
// after the move), and two more samples have come.
async function sampledAt(pick, x, y) {
  await moveTo(input, desk.fixture, x, y);
  await maskUnder(desk.fixture, x, y);
  await waitForEvents(pick, pick.events.length + 2);
  return pick.events.at(-1).hex;
}

async function shownPreview() {
  return waitFor(async () => {
    const r = await desk.fixture.find(PREVIEW_CLASS);
    return r && r.visible ? r : null;
  }, { what: 'the preview' });
}

describe('every monitor', () => {
  it('the layout is the one the run was given', async () => {
    const listed = await desk.fixture.monitors();
    const key = (m) => `${m.left},${m.top},${m.right},${m.bottom},${m.primary}`;
    assert.deepEqual(listed.map(key).sort(), MONITORS.map(key).sort());
  });

  it('samples the exact color at every corner of every monitor and on both sides of every boundary', async () => {
    const points = [
      ...MONITORS.flatMap(corners),
      ...BOUNDARIES.flatMap((b) => (b.side === 'right'
        ? [{ x: b.x - 1, y: b.y }, { x: b.x, y: b.y }] : [{ x: b.x, y: b.y - 1 }, { x: b.x, y: b.y }])),
    ];
    await moveTo(input, desk.fixture, points[0].x, points[0].y);
    const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true, showPreview: false }));
    const seen = [];
    for (const { x, y } of points) seen.push([x, y, await sampledAt(pick, x, y)]);
    assert.deepEqual(seen, points.map(({ x, y }) => [x, y, shownAt(x, y)]));
    // The mask lies over the monitor of the last point, topmost.
    const last = points.at(-1);
    const { primary, ...monitor } = onMonitor(MONITORS, last.x, last.y);
    assert.deepEqual(await desk.fixture.find(MASK_CLASS), { visible: true, ...monitor });
    await input.key('Escape', { focus: false });
    await completion(pick);
  });

  for (const [i, m] of MONITORS.entries()) {
    it(`a click at a corner of monitor ${i} (${m.left},${m.top}) carries that pixel`, async () => {
      const { x, y } = corners(m)[3 - (i % 4)];
      await moveTo(input, desk.fixture, x, y);
      const pick = (desk.current = startPick(tintaro, {}));
      await maskUnder(desk.fixture, x, y);
      // A few ticks with the mask up: the last one sampled the corner.
      await sleep(400);
      await input.click(1);
      await completion(pick);
      assert.deepEqual(pick.events.map((e) => [e.event, e.hex]), [['mouseClick', shownAt(x, y)]]);
      await maskGone(desk.fixture);
    });
  }

  // Each move is one jump of the pointer: the mask gets one move with the
  // sides of the last tick, and the tick after it puts the preview right.
  it('puts the preview beside the cursor on each monitor after a jump, flipped at its own right and bottom edges', async () => {
    const dpi = await desk.fixture.dpi();
    const px = (n) => Math.round(n * dpi / 96);
    const size = px(50);
    const first = MONITORS[0];
    await moveTo(input, desk.fixture, first.left + 40, first.top + 40);
    const pick = (desk.current = startPick(tintaro, {}));
    await maskUnder(desk.fixture, first.left + 40, first.top + 40);
    for (const m of MONITORS) {
      for (const [x, y, flipped] of [[m.left + 40, m.top + 40, false], [m.right - 40, m.bottom - 40, true]]) {
        await moveTo(input, desk.fixture, x, y);
        await maskUnder(desk.fixture, x, y);
        const left = flipped ? x - size - px(5) : x + px(15);
        const top = flipped ? y - size - px(15) : y + px(5);
        const expected = { visible: true, left, top, right: left + size, bottom: top + size };
        const preview = await waitFor(async () => {
          const r = await shownPreview();
          return r.left === expected.left && r.top === expected.top ? r : null;
        }, { what: `the preview at ${left},${top}` }).catch(() => shownPreview());
        assert.deepEqual(preview, expected, `cursor at ${x},${y}`);
        assert.ok(contains(m, preview.left, preview.top) && contains(m, preview.right - 1, preview.bottom - 1),
          `the preview lies on the cursor's monitor: ${JSON.stringify(preview)}`);
      }
    }
    await input.key('Escape', { focus: false });
    await completion(pick);
  });

  it('after a jump onto another monitor the preview is beside the cursor there', async () => {
    const [from, to] = [MONITORS[0], MONITORS.find((m) => !m.primary)];
    await moveTo(input, desk.fixture, from.left + 100, from.top + 100);
    const pick = (desk.current = startPick(tintaro, {}));
    await maskUnder(desk.fixture, from.left + 100, from.top + 100);
    await moveTo(input, desk.fixture, from.left + 101, from.top + 100);
    await shownPreview();
    // One jump, near the new monitor's bottom-right corner: only ticks follow.
    const x = to.right - 30;
    const y = to.bottom - 30;
    await input.mouseMove(x, y);
    await maskUnder(desk.fixture, x, y);
    await waitForEvents(pick, 0);
    const preview = await waitFor(async () => {
      const r = await shownPreview();
      return contains(to, r.left, r.top) && contains(to, r.right - 1, r.bottom - 1) ? r : null;
    }, { what: `the preview on the monitor at ${to.left},${to.top}` });
    assert.ok(preview.right <= x && preview.bottom <= y, `left of and above the cursor: ${JSON.stringify(preview)}`);
    await input.key('Escape', { focus: false });
    await completion(pick);
  });

  it('magnifies across a boundary in exact colors, and shows black beside a place on no monitor', async () => {
    const zoom = 4;
    // A boundary's two sides; the corner of the primary, beside which lies a
    // place on no monitor (outside the screen, or beside a shorter monitor).
    const b = BOUNDARIES[0];
    const places = [{ x: b.x, y: b.y }, ...corners(MONITORS[0]).filter(({ x, y }) =>
      [[-1, -1], [1, -1], [-1, 1], [1, 1]].some(([dx, dy]) => !onMonitor(MONITORS, x + dx, y + dy))).slice(0, 1)];
    assert.equal(places.length, 2, 'a corner of the primary beside a place on no monitor');
    for (const at of places) {
      await moveTo(input, desk.fixture, at.x, at.y);
      const pick = (desk.current = startPick(tintaro, { magnifier: zoom, onMouseMoveEnabled: true }));
      await maskUnder(desk.fixture, at.x, at.y);
      await moveTo(input, desk.fixture, at.x + 1, at.y);
      await moveTo(input, desk.fixture, at.x, at.y);
      await waitForEvents(pick, pick.events.length + 3);
      const preview = await shownPreview();
      const image = await screenImage(input);
      // The swatch area: a one-pixel border, a frame of one pixel from 2 in.
      const area = { left: preview.left + 4, top: preview.top + 4, right: preview.right - 6, bottom: preview.bottom - 6 };
      readMagnified({
        colorAt: (x, y) => image.color(x, y),
        area,
        zoom,
        sourceColor: (dx, dy) => (onMonitor(MONITORS, at.x + dx, at.y + dy) ? shownAt(at.x + dx, at.y + dy) : '000000'),
      });
      await input.key('Escape', { focus: false });
      await completion(pick);
      await maskGone(desk.fixture);
    }
  });

  it('arrow keys move the cursor across a boundary; the mask follows and Enter picks there', async () => {
    const b = BOUNDARIES[0];
    const [dx, dy, key] = b.side === 'right' ? [-1, 0, 'Left'] : [0, -1, 'Up'];
    // From the second monitor's second row or column, two steps back over
    // the edge onto the first.
    const start = { x: b.x - dx, y: b.y - dy };
    await moveTo(input, desk.fixture, start.x, start.y);
    const pick = (desk.current = startPick(tintaro, { keyboard: true, showPreview: false }));
    await maskUnder(desk.fixture, start.x, start.y);
    await input.key(key);
    await input.key(key);
    const end = { x: start.x + 2 * dx, y: start.y + 2 * dy };
    await waitFor(async () => {
      const pos = await desk.fixture.cursor();
      return pos && pos.x === end.x && pos.y === end.y;
    }, { what: `the cursor at ${end.x},${end.y}` });
    const { primary, ...monitor } = b.from;
    await waitFor(async () => JSON.stringify(await desk.fixture.find(MASK_CLASS)) === JSON.stringify({ visible: true, ...monitor }),
      { what: 'the mask over the first monitor' });
    await input.key('Return');
    await completion(pick);
    assert.deepEqual(pick.events.map((e) => [e.event, e.hex]), [['mouseClick', shownAt(end.x, end.y)]]);
  });
});

describe('no click of a pick reaches another window', () => {
  // Each case starts a pick and clicks where the mask is not (yet) under the
  // cursor, over an application's window; the pick takes the click.
  const cases = [
    ['at its start, before the first tick', async () => {
      const at = centreOf(0);
      await moveTo(input, desk.fixture, at.x, at.y);
      const pick = startPick(tintaro, {});
      // The preview is made right after the pick's input hooks.
      await waitFor(() => desk.fixture.find(PREVIEW_CLASS), { what: 'the preview window' });
      await input.click(1);
      return { pick, at };
    }],
    ['right after the cursor crossed onto another monitor', async () => {
      const from = centreOf(0);
      await moveTo(input, desk.fixture, from.x, from.y);
      const pick = startPick(tintaro, { onMouseMoveEnabled: true });
      await maskUnder(desk.fixture, from.x, from.y);
      await waitForEvents(pick, 1);
      const at = centreOf(MONITORS.findIndex((m) => !m.primary));
      // The press follows the move at once, before any tick.
      await input.moveAndClick(at.x, at.y, 1);
      return { pick, at };
    }],
    ['over the preview', async () => {
      const from = centreOf(0);
      await moveTo(input, desk.fixture, from.x - 60, from.y - 40);
      const pick = startPick(tintaro, {});
      await maskUnder(desk.fixture, from.x - 60, from.y - 40);
      await moveTo(input, desk.fixture, from.x - 61, from.y - 40);
      const preview = await shownPreview();
      const at = { x: preview.left + 10, y: preview.top + 10 };
      await input.moveAndClick(at.x, at.y, 1);
      return { pick, at };
    }],
  ];
  for (const [name, click] of cases) {
    it(name, async () => {
      const before = await desk.fixture.input();
      const { pick, at } = await click();
      desk.current = pick;
      // Where the click went is the first thing to know when the pick did
      // not end.
      const notEnded = await completion(pick).then(() => null, (error) => error);
      assert.deepEqual(await desk.fixture.input(), before, 'no button reached an application window, none was activated by it');
      if (notEnded) throw notEnded;
      const clicks = pick.events.filter((e) => e.event === 'mouseClick');
      assert.equal(clicks.length, 1);
      if (name !== 'over the preview') assert.equal(clicks[0].hex, shownAt(at.x, at.y), 'the pixel under the click');
      await maskGone(desk.fixture);
    });
  }

  // The tick that finds the cursor on another monitor moves the mask there;
  // for a few milliseconds after, WindowFromPoint answers the mask while the
  // X server still shows the window beneath. Each round starts a pick on the
  // primary, learns the ticks' phase from their "mouseMove" events, moves the
  // pointer onto the other monitor 40 ms before a tick and presses at
  // `offset` ms from that tick, -6 to +6 in turn.
  it('a press timed around the tick that moves the mask onto the cursor\'s monitor', async (t) => {
    const ROUNDS = 39;
    const from = centreOf(0);
    const other = MONITORS.findIndex((m) => !m.primary);
    const at = centreOf(other);
    const rounds = [];
    for (let i = 0; i < ROUNDS; i++) {
      const offset = -6 + (i % 13);
      await moveTo(input, desk.fixture, from.x, from.y);
      const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true, showPreview: false }));
      await maskUnder(desk.fixture, from.x, from.y);
      const ticks = (await waitForEvents(pick, 5)).slice(1).map((e) => performance.timeOrigin + e.at);
      const period = (ticks.at(-1) - ticks[0]) / (ticks.length - 1);
      let tick = ticks.at(-1);
      while (tick < input.epochNow() + 300) tick += period;
      const before = await desk.fixture.input();
      const sent = await input.timedInput([
        { at: tick - 40, op: 'move', x: at.x, y: at.y },
        { at: tick + offset, op: 'down', button: 1 },
        { at: tick + offset + 30, op: 'up', button: 1 },
      ]);
      // The listener's call follows its tick by the hand-over: the tick that
      // moved the mask is the first sample there.
      const ended = await completion(pick, 3000).then(() => true, () => false);
      if (!ended) {
        tintaro.stopTintaro();
        await completion(pick);
      }
      const after = await desk.fixture.input();
      const moved = pick.events.find((e) => e.event === 'mouseMove' && e.hex === shownAt(at.x, at.y));
      rounds.push({
        offset,
        pressFromTick: moved ? Math.round(sent[1] - (performance.timeOrigin + moved.at)) : null,
        reached: after.buttons - before.buttons,
        activated: after.activations - before.activations,
        ended,
        clicks: pick.events.filter((e) => e.event === 'mouseClick').map((e) => e.hex),
      });
      await maskGone(desk.fixture);
    }
    const leaked = rounds.filter((r) => r.reached > 0 || r.activated > 0);
    t.diagnostic(`${leaked.length} of ${ROUNDS} presses reached the window beneath; ${rounds.filter((r) => !r.ended).length} picks did not end by the click`);
    t.diagnostic(`offsets of those (ms from the tick's event): ${JSON.stringify(leaked.map((r) => r.pressFromTick))}`);
    const near = rounds.filter((r) => r.pressFromTick !== null && r.pressFromTick >= -3 && r.pressFromTick <= 4).length;
    t.diagnostic(`${near} of ${ROUNDS} presses came within -3..+4 ms of the tick's event`);
    assert.deepEqual(leaked, [], 'no press reached the window beneath, none activated it');
    assert.deepEqual(rounds.map((r) => [r.ended, r.clicks]), rounds.map(() => [true, [shownAt(at.x, at.y)]]),
      'every round ended by its click, with the color under it');
  });

  // Wine keeps the mask the foreground window while the X server's keyboard
  // focus is on another process's window: keys go to that window's process.
  // The key is sent where the focus is, as a user's is. Each case starts a
  // pick with the focus on the application's window on another monitor (X
  // window `app`, its centre `at`) and returns it.
  const ESCAPE_ROUNDS = 10;
  const escapeCases = [
    ['the focus given to that window during the pick', async (app) => {
      const from = centreOf(0);
      await moveTo(input, desk.fixture, from.x, from.y);
      const pick = startPick(tintaro, {});
      await maskUnder(desk.fixture, from.x, from.y);
      await input.focusWindow(app);
      return pick;
    }],
    ['a press begun on that window before the pick, released during it', async (app, at) => {
      await moveTo(input, desk.fixture, at.x, at.y);
      await input.timedInput([{ at: input.epochNow() + 200, op: 'down', button: 1 }]);
      const pick = startPick(tintaro, {});
      await maskUnder(desk.fixture, at.x, at.y);
      await input.timedInput([{ at: input.epochNow() + 200, op: 'up', button: 1 }]);
      return pick;
    }],
  ];
  for (const [name, focusElsewhere] of escapeCases) {
    it(`Escape ends the pick with the X keyboard focus on another process's window: ${name}`, async (t) => {
      const at = centreOf(MONITORS.findIndex((m) => !m.primary));
      await moveTo(input, desk.fixture, at.x, at.y);
      const { window: app } = await input.windowUnderPointer();
      let ended = 0;
      for (let i = 0; i < ESCAPE_ROUNDS; i++) {
        const pick = (desk.current = await focusElsewhere(app, at));
        assert.equal((await input.focusedWindow()).window, app, 'the X focus is on the application\'s window');
        const before = await desk.fixture.input();
        await input.key('Escape', { focus: false });
        if (await completion(pick, 3000).then(() => true, () => false)) {
          ended++;
        } else {
          tintaro.stopTintaro();
          await completion(pick);
        }
        const after = await desk.fixture.input();
        assert.equal(after.keys, before.keys, 'Escape did not reach the application');
        assert.deepEqual(pick.events, []);
        await maskGone(desk.fixture);
      }
      t.diagnostic(`${ended} of ${ESCAPE_ROUNDS} picks ended by Escape`);
      assert.equal(ended, ESCAPE_ROUNDS, 'every pick ended by Escape');
    });
  }

  it('Escape ends the pick after a click that went to no pick window', async () => {
    const from = centreOf(0);
    await moveTo(input, desk.fixture, from.x, from.y);
    const pick = (desk.current = startPick(tintaro, {}));
    await maskUnder(desk.fixture, from.x, from.y);
    const before = await desk.fixture.input();
    const at = centreOf(MONITORS.findIndex((m) => !m.primary));
    // The middle button does not pick; the window it was over then has the
    // keyboard, as a user's click would have given it (input.key focuses it).
    await input.moveAndClick(at.x, at.y, 2);
    await input.key('Escape');
    await completion(pick);
    assert.deepEqual(pick.events, []);
    assert.deepEqual(await desk.fixture.input(), before, 'neither the click nor Escape reached the application');
    await maskGone(desk.fixture);
  });
});
