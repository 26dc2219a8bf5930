'use strict';
// wine-runs: scaled monitors
// Region picks (pickRegion) of the Windows build under Wine, driven by real
// input (XTest through the input bridge), on one monitor, at 144 DPI and on
// three monitors (one left of or above the primary, at negative
// coordinates). Every monitor has a pattern window of the color fixture
// (every pixel its own color; untitled tool windows, which a recorder does
// not offer) and a window of another process, the windows fixture running
// as "RecordedApp.exe", which is offered: drags give exact pixels on each
// monitor and stop at its edges, snap to that window's frame unless Alt is
// held, a click on it gives its source id and getWindows' frame, a click on
// no window the monitor as listMonitors gives it. None of the input reaches
// that window, at any moment of a pick. A screenshot mid-drag shows the copy
// of the screen undimmed inside the rectangle and halved outside it.

const { describe, it, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');

const input = require('../../support/input.js');
const { ColorFixture } = require('../../support/color-fixture.js');
const { WindowsFixture, scratchDir } = require('../../support/windows-fixture.js');
const { screenImage } = require('../../support/screenshots.js');
const { waitFor, withTimeout, sleep } = require('../../support/waits.js');
const { idOf } = require('../../support/source-ids.js');
const {
  desktopMonitors, startRegionPick, selection, rejection, overlayUp, overlayGone, overlayAt, drag, moveCursor,
  button, holdAlt, releaseAlt, endRegionPick, pixelsBetween,
} = require('../../support/region-picking.js');
const { startPick, completion } = require('../../support/picking.js');
const { windowsPackage } = require('../../modules.js');

const tintaro = windowsPackage('tintaro');
const velquist = windowsPackage('velquist');

// Each case ends within this, with a message, whatever hangs.
const CASE_TIMEOUT = 90000;
const OWNER = 'RecordedApp.exe';
// Per channel, between what the screen showed and what the overlay paints.
const TOLERANCE = 2;

// Filled in by `before`: the monitors as the fixture enumerates them
// ({ left, top, right, bottom, primary }), listMonitors' records in the same
// order, the DPI, the fixtures and the frames of the offered windows.
const desk = {
  monitors: null, records: null, dpi: 96, colors: null, windows: null, dir: null, frames: null, focusTarget: 0,
  current: undefined,
};

// Places on each monitor, from its top-left corner (the smallest monitor is
// 1024x768): a pattern window, the offered window, and an area that neither
// it nor any edge is near (snapping leaves a drag there alone).
const PATTERN = { left: 40, top: 300, width: 360, height: 240 };
const OFFERED = { left: 500, top: 200, width: 300, height: 200 };
const FREE = { from: { x: 101, y: 83 }, to: { x: 423, y: 251 } };

const at = (m, p) => ({ x: m.left + p.x, y: m.top + p.y });
const asRect = (m) => ({ x: m.left, y: m.top, width: m.right - m.left, height: m.bottom - m.top });
const frameOf = (i) => desk.frames[i];
const recordOf = (i) => desk.records[i];
const handleOf = (i) => desk.windows.handles[i];

before(async () => {
  // The windows go where the monitors are: the color fixture first, with no
  // window, to enumerate them.
  const monitors = (desk.monitors = await desktopMonitors());
  desk.colors = await ColorFixture.start(monitors.map((m) => ({
    left: m.left + PATTERN.left, top: m.top + PATTERN.top, width: PATTERN.width, height: PATTERN.height, color: 'pattern',
  })));
  desk.dpi = await desk.colors.dpi();
  desk.dir = scratchDir();
  desk.windows = await WindowsFixture.start(monitors.map((m, i) => ({
    state: 'normal', left: m.left + OFFERED.left, top: m.top + OFFERED.top, width: OFFERED.width, height: OFFERED.height,
    title: `Recorded window ${i}`,
  })), { dir: desk.dir, exeName: OWNER });
  // What velquist reads, once the windows hold still.
  const { result } = await desk.windows.stable([...monitors.keys()], () => velquist.getWindows(desk.windows.handles.map(idOf)));
  desk.frames = result.map((w) => w.frame);
  // The X window of the first offered window (found while no overlay
  // covers it), to give the X keyboard focus to.
  const f = desk.frames[0];
  await moveCursor(desk.colors, { x: f.x + 30, y: f.y + 30 });
  desk.focusTarget = (await input.windowUnderPointer()).window;
  const listed = velquist.listMonitors();
  desk.records = monitors.map((m) => {
    const record = listed.find((r) => r.bounds.x === m.left && r.bounds.y === m.top);
    assert.ok(record, `listMonitors has the monitor at ${m.left},${m.top}`);
    return record;
  });
  for (const [i, m] of monitors.entries()) {
    const f = frameOf(i);
    assert.ok(f.x >= m.left && f.y >= m.top && f.x + f.width <= m.right && f.y + f.height <= m.bottom,
      `window ${i} lies on its monitor: ${JSON.stringify(f)}`);
  }
});

after(async () => {
  if (desk.colors) await desk.colors.close();
  if (desk.windows) await desk.windows.close();
  if (desk.dir) fs.rmSync(desk.dir, { recursive: true, force: true });
});

afterEach(async () => {
  await endRegionPick(tintaro, desk.current);
  desk.current = undefined;
  if (desk.colors && desk.monitors) await overlayGone(desk.colors, desk.monitors).catch(() => {});
});

// A region pick with the cursor at `from` (its monitor's overlay under it).
async function startAt(from, options) {
  await moveCursor(desk.colors, from);
  const pick = (desk.current = startRegionPick(tintaro, options));
  await overlayUp(desk.colors, desk.monitors);
  return pick;
}

// Runs a case and then checks that none of its input reached the offered
// windows: no button, wheel, key or activation.
async function reachingNothing(run) {
  const before = await desk.windows.input();
  await run();
  assert.deepEqual(await desk.windows.input(), before, 'no input reached the windows of the other process');
}

const regionOn = (i, bounds) => ({ kind: 'region', bounds, monitor: recordOf(i), window: null });

describe('a drag selects the pixels from the pressed one to the released one', () => {
  const cases = [];
  for (const i of [0, 1, 2]) {
    cases.push({ name: 'down and right', monitor: i, from: FREE.from, to: FREE.to });
    cases.push({ name: 'up and left', monitor: i, from: FREE.to, to: FREE.from });
  }
  // aspectRatio 2: released 199 right of and 60 below the press, the larger
  // of 122x61 (the width from the height) and 200x100 (the height from the
  // width).
  for (const i of [0, 1]) {
    cases.push({
      name: 'with aspectRatio 2', monitor: i, from: FREE.from, to: { x: FREE.from.x + 199, y: FREE.from.y + 60 },
      options: { aspectRatio: 2 }, bounds: (m) => ({ x: m.left + FREE.from.x, y: m.top + FREE.from.y, width: 200, height: 100 }),
    });
  }
  for (const { name, monitor: i, from, to, options, bounds } of cases) {
    it(`on monitor ${i}, ${name}`, { timeout: CASE_TIMEOUT }, async (t) => {
      if (i >= desk.monitors.length) return t.skip('a run of one monitor');
      const m = desk.monitors[i];
      await reachingNothing(async () => {
        const pick = await startAt(at(m, from), options);
        await drag(desk.colors, at(m, from), at(m, to));
        assert.deepEqual(await selection(pick), regionOn(i, bounds ? bounds(m) : pixelsBetween(at(m, from), at(m, to))));
      });
    });
  }
});

describe('a drag past a monitor\'s edge stops at its last pixel', () => {
  // Pressed 40 px in from an edge, released 60 px beyond it: on the
  // neighbouring monitor where there is one, else where the display server
  // holds the pointer.
  const sides = [
    { side: 'left', press: (m) => ({ x: m.left + 40, y: m.top + 150 }), release: (m) => ({ x: m.left - 60, y: m.top + 250 }),
      corner: (m) => ({ x: m.left, y: m.top + 250 }) },
    { side: 'right', press: (m) => ({ x: m.right - 41, y: m.top + 150 }), release: (m) => ({ x: m.right + 60, y: m.top + 250 }),
      corner: (m) => ({ x: m.right - 1, y: m.top + 250 }) },
    { side: 'top', press: (m) => ({ x: m.left + 150, y: m.top + 40 }), release: (m) => ({ x: m.left + 250, y: m.top - 60 }),
      corner: (m) => ({ x: m.left + 250, y: m.top }) },
    { side: 'bottom', press: (m) => ({ x: m.left + 150, y: m.bottom - 41 }), release: (m) => ({ x: m.left + 250, y: m.bottom + 60 }),
      corner: (m) => ({ x: m.left + 250, y: m.bottom - 1 }) },
  ];
  for (const i of [0, 1, 2]) {
    for (const { side, press, release, corner } of sides) {
      it(`monitor ${i}, past its ${side} edge`, { timeout: CASE_TIMEOUT }, async (t) => {
        if (i >= desk.monitors.length) return t.skip('a run of one monitor');
        const m = desk.monitors[i];
        const pick = await startAt(press(m));
        await drag(desk.colors, press(m), release(m));
        assert.deepEqual(await selection(pick), regionOn(i, pixelsBetween(press(m), corner(m))));
      });
    }
  }
});

describe('snapping to the frame of another process\'s window', () => {
  // From 3 px outside the frame's top-left pixel to 3 px inside its
  // bottom-right one: snapped, exactly the frame; not snapped, the same size
  // 3 px up and left of it.
  const cases = [
    { name: 'snaps by default', options: undefined, snapped: true },
    { name: 'snaps within options.snap (4 logical px)', options: { snap: 4 }, snapped: true },
    { name: 'does not snap beyond options.snap (1 logical px)', options: { snap: 1 }, snapped: false, monitors: [0] },
    { name: 'does not snap with snap 0', options: { snap: 0 }, snapped: false, monitors: [0] },
    { name: 'does not snap while Alt is held', options: undefined, alt: true, snapped: false },
    // As a user's key: where the X focus is, here another process's window.
    { name: 'does not snap while Alt is held with the X focus on the other process\'s window', alt: 'elsewhere', snapped: false, monitors: [0] },
  ];
  for (const { name, options, snapped, alt, monitors = [0, 1, 2] } of cases) {
    for (const i of monitors) {
      it(`${name}, on monitor ${i}`, { timeout: CASE_TIMEOUT }, async (t) => {
        if (i >= desk.monitors.length) return t.skip('a run of one monitor');
        const f = frameOf(i);
        const from = { x: f.x - 3, y: f.y - 3 };
        const to = { x: f.x + f.width - 4, y: f.y + f.height - 4 };
        await reachingNothing(async () => {
          const pick = await startAt(from, options);
          if (alt === 'elsewhere') await input.focusWindow(desk.focusTarget);
          if (alt) await holdAlt({ focus: alt !== 'elsewhere' });
          await drag(desk.colors, from, to);
          if (alt) await releaseAlt();
          assert.deepEqual(await selection(pick), regionOn(i, snapped ? f : pixelsBetween(from, to)));
        });
      });
    }
  }
});

describe('a click', () => {
  for (const i of [0, 1, 2]) {
    it(`on the offered window of monitor ${i} selects it: its source id, and getWindows' frame as bounds`, { timeout: CASE_TIMEOUT }, async (t) => {
      if (i >= desk.monitors.length) return t.skip('a run of one monitor');
      const f = frameOf(i);
      const point = { x: f.x + Math.floor(f.width / 2), y: f.y + Math.floor(f.height / 2) };
      await reachingNothing(async () => {
        const pick = await startAt(point);
        await input.click(1);
        const got = await selection(pick);
        const [now] = velquist.getWindows([idOf(handleOf(i))]);
        assert.deepEqual(now.frame, f, 'the window did not move');
        assert.deepEqual(got, {
          kind: 'window',
          bounds: f,
          monitor: recordOf(i),
          window: {
            sourceId: idOf(handleOf(i)),
            handle: got.window?.handle,
            title: `Recorded window ${i}`,
            className: 'windows_fixture_cls',
            frame: f,
            owner: { pid: desk.windows.pid, name: OWNER },
          },
        });
        assert.equal(String(got.window.handle), String(handleOf(i)), 'the window\'s handle');
      });
    });

    it(`on no offered window of monitor ${i} (over a tool window) selects the monitor, named as listMonitors names it`, { timeout: CASE_TIMEOUT }, async (t) => {
      if (i >= desk.monitors.length) return t.skip('a run of one monitor');
      const m = desk.monitors[i];
      const point = at(m, { x: PATTERN.left + 100, y: PATTERN.top + 100 });
      const pick = await startAt(point);
      await input.click(1);
      const got = await selection(pick);
      assert.deepEqual(got, { kind: 'monitor', bounds: asRect(m), monitor: recordOf(i), window: null });
      assert.match(got.monitor.name, /^\\\\\.\\DISPLAY\d+$/);
    });
  }
});

describe('options.exclude', () => {
  const cases = [
    { name: 'the id as velquist gives it', id: (h) => idOf(h) },
    { name: 'the short form of the handle (its low 16 bits)', id: (h) => idOf(Number(h) & 0xffff) },
  ];
  for (const { name, id } of cases) {
    it(`leaves an excluded window out of clicks and snapping (${name})`, { timeout: CASE_TIMEOUT }, async () => {
      const f = frameOf(0);
      const exclude = [id(handleOf(0))];
      // The id names the window, as velquist reads it.
      assert.deepEqual(velquist.getWindows(exclude)[0]?.frame, f, `${exclude[0]} names the window`);
      const centre = { x: f.x + Math.floor(f.width / 2), y: f.y + Math.floor(f.height / 2) };
      await reachingNothing(async () => {
        let pick = await startAt(centre, { exclude });
        await input.click(1);
        assert.deepEqual(await selection(pick), { kind: 'monitor', bounds: asRect(desk.monitors[0]), monitor: recordOf(0), window: null });

        const from = { x: f.x - 3, y: f.y - 3 };
        const to = { x: f.x + f.width - 4, y: f.y + f.height - 4 };
        pick = await startAt(from, { exclude });
        await drag(desk.colors, from, to);
        assert.deepEqual(await selection(pick), regionOn(0, pixelsBetween(from, to)));
      });
    });
  }
});

describe('the keyboard alone', () => {
  // The cursor is put at the start before the pick; then only keys. Arrows
  // move one physical pixel, ten with Shift; Enter or Space presses and the
  // next one releases.
  const cases = [
    { name: 'Enter, arrows, Enter: a region', start: (m) => at(m, FREE.from), press: 'Return',
      moves: ['Right', 'Right', 'Right', 'shift+Right', 'shift+Right', 'Down', 'Down', 'shift+Down'],
      expect: (m, p) => regionOn(0, pixelsBetween(p, { x: p.x + 23, y: p.y + 12 })) },
    { name: 'Space, arrows up and left, Space: a region', start: (m) => at(m, FREE.to), press: 'space',
      moves: ['shift+Left', 'shift+Left', 'shift+Left', 'Left', 'shift+Up', 'shift+Up', 'Up'],
      expect: (m, p) => regionOn(0, pixelsBetween(p, { x: p.x - 31, y: p.y - 21 })) },
    { name: 'Enter twice over the offered window: the window', start: () => {
      const f = frameOf(0);
      return { x: f.x + 40, y: f.y + 60 };
    }, press: 'Return', moves: [],
    expect: () => ({ kind: 'window', bounds: frameOf(0), monitor: recordOf(0) }) },
    { name: 'Space twice over a tool window: the monitor', start: (m) => at(m, { x: PATTERN.left + 50, y: PATTERN.top + 50 }),
      press: 'space', moves: ['Right'],
      expect: (m) => ({ kind: 'monitor', bounds: asRect(m), monitor: recordOf(0), window: null }) },
  ];
  for (const { name, start, press, moves, expect } of cases) {
    it(name, { timeout: CASE_TIMEOUT }, async () => {
      const m = desk.monitors[0];
      const p = start(m);
      await reachingNothing(async () => {
        const pick = await startAt(p);
        await input.key(press);
        for (const key of moves) await input.key(key);
        await input.key(press);
        const got = await selection(pick);
        const expected = expect(m, p);
        if (expected.kind === 'window') {
          assert.equal(got.window?.sourceId, idOf(handleOf(0)));
          assert.deepEqual({ kind: got.kind, bounds: got.bounds, monitor: got.monitor }, expected);
        } else {
          assert.deepEqual(got, expected);
        }
      });
    });
  }

  it('with keyboard: false, Enter and the arrows do nothing, and Escape still cancels', { timeout: CASE_TIMEOUT }, async () => {
    const p = at(desk.monitors[0], FREE.from);
    const pick = await startAt(p, { keyboard: false });
    for (const key of ['Return', 'Right', 'Down', 'Return', 'space']) await input.key(key);
    await sleep(500);
    assert.equal(pick.settled, false, 'the pick goes on');
    assert.deepEqual(await desk.colors.cursor(), p, 'the cursor did not move');
    await input.key('Escape');
    assert.equal(await selection(pick), null);
  });
});

describe('cancelling', () => {
  const cases = [
    ['Escape', async () => { await input.key('Escape'); }],
    // The key goes where the X focus is, as a user's does.
    ['Escape with the X keyboard focus on the other process\'s window', async () => {
      await input.focusWindow(desk.focusTarget);
      await input.key('Escape', { focus: false });
    }],
    ['the right button', async () => { await input.click(3); }],
    ['the right button during a drag', async () => {
      const from = await desk.colors.cursor();
      await drag(desk.colors, from, { x: from.x + 80, y: from.y + 60 }, { release: false });
      await input.click(3);
      await button('up', 1);
    }],
    ['stopTintaro()', async () => { assert.equal(tintaro.stopTintaro(), true); }],
  ];
  for (const [name, cancel] of cases) {
    it(`${name} cancels: null, and the overlay goes`, { timeout: CASE_TIMEOUT }, async () => {
      await reachingNothing(async () => {
        const pick = await startAt(at(desk.monitors[0], FREE.from));
        await cancel();
        assert.equal(await selection(pick), null);
        await overlayGone(desk.colors, desk.monitors);
      });
    });
  }

  it('an AbortSignal that aborts rejects with its reason, and the overlay goes', { timeout: CASE_TIMEOUT }, async () => {
    const controller = new AbortController();
    const pick = await startAt(at(desk.monitors[0], FREE.from), { signal: controller.signal });
    const reason = new Error('the hotkey again');
    controller.abort(reason);
    assert.equal(await rejection(pick), reason);
    await overlayGone(desk.colors, desk.monitors);
  });

  it('an AbortSignal already aborted rejects at once and shows nothing', { timeout: CASE_TIMEOUT }, async () => {
    const p = at(desk.monitors[0], FREE.from);
    await moveCursor(desk.colors, p);
    const pick = (desk.current = startRegionPick(tintaro, { signal: AbortSignal.abort() }));
    const error = await rejection(pick, 2000);
    assert.equal(error.name, 'AbortError');
    for (let i = 0; i < 10; i++) {
      assert.equal(await overlayAt(desk.colors, p), false, 'no overlay');
      await sleep(30);
    }
    // Nothing was left busy.
    const next = (desk.current = startRegionPick(tintaro));
    await overlayUp(desk.colors, desk.monitors);
    tintaro.stopTintaro();
    assert.equal(await selection(next), null);
  });
});

describe('one pick at a time, colors and regions together', () => {
  const busy = async (promise) => {
    const error = await withTimeout(promise.then(() => null, (e) => e), 5000, 'the refused pick');
    assert.equal(error?.code, 'ERR_TINTARO_BUSY', `refused as busy: ${error}`);
  };
  it('pickRegion and pickColor are refused while a region pick runs, startTintaro answers undefined', { timeout: CASE_TIMEOUT }, async () => {
    const pick = await startAt(at(desk.monitors[0], FREE.from));
    await busy(tintaro.pickRegion());
    await busy(tintaro.pickColor());
    assert.equal(tintaro.startTintaro(() => {}, () => {}), undefined);
    assert.equal(pick.settled, false, 'the running pick goes on');
    await input.key('Escape');
    assert.equal(await selection(pick), null);
  });

  it('pickRegion is refused while a color pick runs', { timeout: CASE_TIMEOUT }, async () => {
    const p = at(desk.monitors[0], FREE.from);
    await moveCursor(desk.colors, p);
    const color = startPick(tintaro, {});
    try {
      assert.ok(color.handle !== undefined, 'the color pick started');
      await busy(tintaro.pickRegion());
    } finally {
      tintaro.stopTintaro();
      await completion(color);
    }
    // And a region pick starts once it is over.
    const pick = await startAt(p);
    tintaro.stopTintaro();
    assert.equal(await selection(pick), null);
  });
});

describe('no input reaches another process\'s window', () => {
  // A press and release on the offered window, sent `offset` ms after
  // pickRegion returns: each one is taken by the pick, which selects that
  // window. The return is expected when the calls so far took (the median);
  // a press that still came during the call (before the pick's hooks can
  // exist) is reported, not judged, and that offset tried again, four times
  // at most; so is an early offset whose press came more than 5 ms late (a
  // loaded machine), so that the first milliseconds after the return are
  // tried. Before the hooks were in place at the return, every press up to
  // 20 ms after it reached the window.
  const OFFSETS = [0, 1, 2, 4, 6, 8, 10, 15, 20, 30, 45, 60, 100];
  it(`a click at each of ${OFFSETS.length} moments after the call returns selects the window`, { timeout: CASE_TIMEOUT * 6 }, async (t) => {
    const f = frameOf(0);
    const point = { x: f.x + 120, y: f.y + 90 };
    const rounds = [];
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    for (const offset of OFFSETS) {
      for (let attempt = 0; attempt < 4; attempt++) {
        await moveCursor(desk.colors, point);
        const before = await desk.windows.input();
        // Far enough ahead for the bridge to have started its sender.
        const call = input.epochNow() + 1000;
        const expected = rounds.length ? median(rounds.map((r) => r.callMs)) : 2;
        const sending = input.timedInput([
          { at: call + expected + offset, op: 'down', button: 1 },
          { at: call + expected + offset + 30, op: 'up', button: 1 },
        ]);
        // The loop runs meanwhile (the request to the bridge goes out), then
        // waits the last milliseconds without it.
        await sleep(call - 15 - input.epochNow());
        while (input.epochNow() < call) { /* to the millisecond */ }
        const calledAt = input.epochNow();
        const pick = (desk.current = startRegionPick(tintaro));
        const returnedAt = input.epochNow();
        const sent = await sending;
        const ended = await withTimeout(pick.done, 5000, 'the click to end the pick').then(() => true, () => false);
        if (!ended) {
          tintaro.stopTintaro();
          await pick.done;
        }
        const after = await desk.windows.input();
        const round = {
          offset,
          afterReturn: Math.round(sent[0] - returnedAt),
          callMs: Math.round(returnedAt - calledAt),
          reached: after.buttons - before.buttons,
          activated: after.activations - before.activations,
          selected: pick.result?.window?.sourceId ?? pick.result?.kind ?? String(pick.error),
        };
        rounds.push(round);
        await overlayGone(desk.colors, desk.monitors);
        if (round.afterReturn >= 0 && (offset > 10 || round.afterReturn <= offset + 5)) break;
      }
    }
    t.diagnostic(`rounds (the offset aimed at, the press's ms after pickRegion returned, the call's ms, buttons and activations that reached the window, selection): ${JSON.stringify(rounds)}`);
    const judged = rounds.filter((r) => r.afterReturn >= 0);
    assert.ok(judged.length >= OFFSETS.length - 1, `presses after the call returned: ${judged.length}`);
    assert.ok(Math.min(...judged.map((r) => r.afterReturn)) <= 10, 'a press within 10 ms of the return');
    assert.deepEqual(judged.filter((r) => r.reached > 0 || r.activated > 0), [], 'no press reached the window');
    assert.deepEqual(judged.map((r) => r.selected), judged.map(() => idOf(handleOf(0))), 'every click selected the window');
  });

  it('the wheel, the middle button and keys over the window during a pick reach nothing', { timeout: CASE_TIMEOUT }, async () => {
    const f = frameOf(0);
    await reachingNothing(async () => {
      const pick = await startAt({ x: f.x + 100, y: f.y + 100 });
      for (const which of [4, 5, 2]) await input.click(which);
      await input.key('a');
      await input.key('Right', { focus: false });
      await moveCursor(desk.colors, { x: f.x + 100, y: f.y + 100 });
      await input.click(1);
      const got = await selection(pick);
      assert.equal(got.window?.sourceId, idOf(handleOf(0)));
    });
  });
});

// The colors a screenshot shows, compared with the copy taken before the
// pick: channel by channel within TOLERANCE, exactly or halved.
const channels = (hex) => [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
const halved = (hex) => channels(hex).map((c) => (c >> 1).toString(16).padStart(2, '0')).join('');
const near = (a, b) => channels(a).every((c, i) => Math.abs(c - channels(b)[i]) <= TOLERANCE);

// The points of a rectangle { left, top, right, bottom } (right, bottom
// excluded), every `step` px.
function* pointsOf(r, step = 1) {
  for (let y = r.top; y < r.bottom; y += step) for (let x = r.left; x < r.right; x += step) yield { x, y };
}

// The points of `area` whose color is not `expected(copyColor)` within
// TOLERANCE, as "x,y: shown, expected" (the first few).
function mismatches(shot, copy, areas, expected) {
  const wrong = [];
  let count = 0;
  for (const area of areas) {
    for (const p of pointsOf(area)) {
      const want = expected(copy.color(p.x, p.y));
      const got = shot.color(p.x, p.y);
      if (!near(got, want)) {
        count++;
        if (wrong.length < 8) wrong.push(`${p.x},${p.y}: ${got} for ${want}`);
      }
    }
  }
  return count === 0 ? null : `${count} pixels, as ${wrong.join('; ')}`;
}

describe('the overlay mid-drag', () => {
  for (const i of [0, 1, 2]) {
    it(`on monitor ${i}: the copy undimmed inside the rectangle, outlined, and halved outside it`, { timeout: CASE_TIMEOUT }, async (t) => {
      if (i >= desk.monitors.length) return t.skip('a run of one monitor');
      const m = desk.monitors[i];
      // Over the pattern window; the corner far from the monitor's right and
      // bottom edges, so that the magnifier goes right of and below it.
      const from = at(m, { x: PATTERN.left + 80, y: PATTERN.top + 30 });
      const to = at(m, { x: PATTERN.left + 261, y: PATTERN.top + 170 });
      await moveCursor(desk.colors, from);
      const copy = await screenImage(input);
      const pick = await startAt(from);
      await drag(desk.colors, from, to, { release: false });
      const r = { left: from.x, top: from.y, right: to.x + 1, bottom: to.y + 1 };
      const outline = Math.max(1, Math.round(2 * desk.dpi / 96));
      const inside = [r];
      // Beside the rectangle, beyond the outline and a pixel more: left of
      // it, above it, and right of it above the cursor's row (the magnifier
      // lies right of and below the cursor, the readout below the bottom-left
      // corner). The pattern window fills all of them.
      const gap = outline + 1;
      const outside = [
        { left: r.left - gap - 30, top: r.top, right: r.left - gap, bottom: r.bottom },
        { left: r.left, top: r.top - gap - 20, right: r.right, bottom: r.top - gap },
        { left: r.right + gap, top: r.top, right: r.right + gap + 30, bottom: r.bottom - 30 },
      ];
      // The other monitors' pattern windows: dimmed all over.
      const elsewhere = desk.monitors.filter((n) => n !== m).map((n) => ({
        left: n.left + PATTERN.left, top: n.top + PATTERN.top, right: n.left + PATTERN.left + PATTERN.width, bottom: n.top + PATTERN.top + PATTERN.height,
      }));
      const ring = [
        { left: r.left - outline, top: r.top + 10, right: r.left, bottom: r.bottom - 10 },
        { left: r.left + 10, top: r.top - outline, right: r.right - 10, bottom: r.top },
        { left: r.right, top: r.top + 10, right: r.right + outline, bottom: r.bottom - 10 },
      ];
      // The overlay paints the drag a little after the last move.
      let shot;
      let wrongInside = 'no screenshot';
      await waitFor(async () => {
        shot = await screenImage(input);
        wrongInside = mismatches(shot, copy, inside, (c) => c);
        return wrongInside === null;
      }, { timeout: 10000, interval: 0, what: 'the rectangle shown undimmed' }).catch(() => {});
      await button('up', 1);
      assert.equal(wrongInside, null, 'inside the rectangle: the copy');
      assert.equal(mismatches(shot, copy, outside, halved), null, 'beside the rectangle: the copy halved');
      assert.equal(mismatches(shot, copy, elsewhere, halved), null, 'on the other monitors: the copy halved');
      assert.equal(mismatches(shot, copy, ring, () => '1e90ff'), null, `the outline, ${outline} px outside the rectangle`);
      assert.deepEqual(await selection(pick), regionOn(i, pixelsBetween(from, to)));
    });
  }
});
