'use strict';
// Figures for tintaro's region pick under Wine:
//   - how soon the overlay covers every monitor: from the pickRegion call to
//     an overlay window at the centre of each monitor (WindowFromPoint, as
//     the color fixture, a process of its own, reads it), and to the X
//     screen showing it there (the pixel at each centre dimmed, read on the
//     Linux side); beside it the same first figure for pickColor's mask over
//     the cursor's monitor (its rectangle that monitor's, shown), in the same
//     run, picks of each kind in turn with the cursor on each monitor;
//   - a drag at 60 Hz on the 1600x900 monitor (three monitors; the largest
//     monitor elsewhere): processor time per move of node.exe, wineserver
//     and the X server (/proc/<pid>/stat before and after a drag), and the
//     delay from each move (sent through XTest) to the X screen showing the
//     rectangle's new right-most column undimmed (that pixel read on the
//     Linux side between the moves).
//
//   node bench/region.js --wine [--picks N] [--drags N]
//   WINE_MONITORS='1280x800+1024+0 1024x768+0+0 1600x900+2304+0' \
//     node bench/region.js --wine                 on three monitors
//
// Prints figures only; nothing is asserted. N: picks of each kind (default
// 20), drags of 60 moves for each figure (default 3). Build first (npm run
// build:win). Times on both sides of Wine are read from the system clock.

const path = require('node:path');
const { repoRoot, argValue, stats, runUnderWine } = require('./support.js');

const PICKS = argValue('--picks', 20);
const DRAGS = argValue('--drags', 3);
const MOVES = 60;
const PERIOD_MS = 1000 / 60;
// The drag's corner moves this far right and down at each move.
const STEP = { x: 12, y: 6 };
// Under the drag: a window of a color whose halves differ from it.
const UNDER = 'c0a060';
const HALVED = '605030';

function printStats(label, values, unit = 'ms') {
  const s = stats(values);
  const f = (v) => (v === undefined ? '      -' : v.toFixed(1).padStart(7));
  const missing = values.length - s.n;
  console.log(`  ${label.padEnd(58)} n=${String(s.n).padStart(3)}  min${f(s.min)}  median${f(s.median)}  worst${f(s.max)} ${unit}` +
    (missing ? `  (${missing} not seen)` : ''));
}

async function benchWindows() {
  const input = require(path.join(repoRoot, 'tests', 'support', 'input.js'));
  const { ColorFixture } = require(path.join(repoRoot, 'tests', 'support', 'color-fixture.js'));
  const { MASK_CLASS } = require(path.join(repoRoot, 'tests', 'support', 'picking.js'));
  const {
    desktopMonitors, startRegionPick, selection, centreOf, overlayAt, overlayUp, overlayGone, moveCursor,
  } = require(path.join(repoRoot, 'tests', 'support', 'region-picking.js'));
  const { waitFor, sleep } = require(path.join(repoRoot, 'tests', 'support', 'waits.js'));
  const { windowsPackage } = require(path.join(repoRoot, 'tests', 'modules.js'));
  const tintaro = windowsPackage('tintaro');

  const monitors = await desktopMonitors();
  // The drag's monitor: 1600x900 where there is one, else the largest.
  const dragMonitor = monitors.find((m) => m.right - m.left === 1600 && m.bottom - m.top === 900) ??
    [...monitors].sort((a, b) => (b.right - b.left) * (b.bottom - b.top) - (a.right - a.left) * (a.bottom - a.top))[0];
  // A window of UNDER at each monitor's centre (what the dimmed overlay
  // shows there is HALVED), and one under the drag.
  const drag = {
    from: { x: dragMonitor.left + 100, y: dragMonitor.top + 100 },
  };
  drag.to = { x: drag.from.x + STEP.x * MOVES, y: drag.from.y + STEP.y * MOVES };
  const fixture = await ColorFixture.start([
    ...monitors.map((m) => ({ left: centreOf(m).x - 20, top: centreOf(m).y - 20, width: 40, height: 40, color: UNDER })),
    { left: drag.from.x - 10, top: drag.from.y - 10, width: drag.to.x - drag.from.x + 20, height: 30, color: UNDER },
  ]);
  try {
    console.log(`tintaro under Wine: region pick (${monitors.length} monitor(s), ${PICKS} picks of each kind)`);
    const regionUp = [];
    const regionShown = [];
    const maskUp = [];
    for (let i = 0; i < PICKS; i++) {
      const m = monitors[i % monitors.length];
      const at = { x: centreOf(m).x + 30 + (i % 7), y: centreOf(m).y + 30 };
      await moveCursor(fixture, at);
      // The screen read at each monitor's centre from the call on: a step
      // that moves the pointer where it is marks the call's moment.
      const call = input.epochNow() + 400;
      const watching = input.timedInput([{ at: call, op: 'move', x: at.x, y: at.y }], {
        points: monitors.map((n) => ({ step: 0, ...centreOf(n), color: HALVED, tolerance: 2 })), timeout: 3000,
      });
      // The loop runs meanwhile (the request goes out), then the last
      // milliseconds are waited without it.
      await sleep(call - 15 - input.epochNow());
      while (input.epochNow() < call) { /* to the millisecond */ }
      const t0 = input.epochNow();
      const pick = startRegionPick(tintaro);
      const seenWindow = monitors.map(() => null);
      await waitFor(async () => {
        for (const [k, n] of monitors.entries()) {
          if (seenWindow[k] === null && await overlayAt(fixture, centreOf(n))) seenWindow[k] = input.epochNow() - t0;
        }
        return seenWindow.every((v) => v !== null);
      }, { timeout: 10000, interval: 0, what: 'the overlay over every monitor' });
      regionUp.push(Math.max(...seenWindow));
      const { seen } = await watching;
      regionShown.push(seen.some((s) => s === null) ? null : Math.max(...seen) - t0);
      tintaro.stopTintaro();
      await selection(pick);
      await overlayGone(fixture, monitors);

      await moveCursor(fixture, at);
      const c0 = input.epochNow();
      const color = tintaro.pickColor();
      await waitFor(async () => {
        const r = await fixture.find(MASK_CLASS);
        return r && r.visible && r.left === m.left && r.top === m.top && r.right === m.right && r.bottom === m.bottom;
      }, { timeout: 10000, interval: 0, what: 'the mask over the cursor\'s monitor' });
      maskUp.push(input.epochNow() - c0);
      tintaro.stopTintaro();
      await color;
      await waitFor(async () => (await fixture.find(MASK_CLASS)) === null, { timeout: 15000, what: 'the mask to go' });
    }
    printStats('pickRegion -> an overlay window on every monitor', regionUp);
    printStats('pickRegion -> every monitor shows it (X screen, dimmed)', regionShown);
    printStats('pickColor -> the mask over the cursor\'s monitor', maskUp);

    const size = `${dragMonitor.right - dragMonitor.left}x${dragMonitor.bottom - dragMonitor.top}`;
    console.log(`a drag at 60 Hz on the ${size} monitor at ${dragMonitor.left},${dragMonitor.top}: ${MOVES} moves of ${STEP.x},${STEP.y} px, ${DRAGS} drags for each figure`);
    const steps = () => {
      const t = input.epochNow() + 300;
      return [
        { at: t, op: 'down', button: 1 },
        ...Array.from({ length: MOVES }, (_, k) => ({
          at: t + 100 + k * PERIOD_MS, op: 'move', x: drag.from.x + STEP.x * (k + 1), y: drag.from.y + STEP.y * (k + 1),
        })),
        { at: t + 100 + MOVES * PERIOD_MS + 50, op: 'up', button: 1 },
      ];
    };
    const cpu = { node: [], wineserver: [], xserver: [] };
    const delays = [];
    let dimmedBefore = 0;
    for (let round = 0; round < 2 * DRAGS; round++) {
      const measureCpu = round % 2 === 0;
      await moveCursor(fixture, drag.from);
      const pick = startRegionPick(tintaro, { snap: 0 });
      await overlayUp(fixture, monitors);
      if (measureCpu) {
        // Nothing reads the screen meanwhile: the X server's time is the drag's.
        const list = steps();
        const before = await input.cpuTimes();
        await input.timedInput(list);
        const after = await input.cpuTimes();
        for (const kind of Object.keys(cpu)) cpu[kind].push((after[kind] - before[kind]) / MOVES);
      } else {
        // Move k shows column from.x + STEP.x (k + 1) undimmed, on a row the
        // rectangle holds from the first move on and the magnifier and the
        // readout never cover (they lie below the cursor and the rectangle).
        // Each column is also looked for dimmed from the press on: seen so
        // before its move, it changed with the move.
        const list = steps();
        const columns = list.slice(1, 1 + MOVES).map((s) => s.x);
        const points = [
          ...columns.map((x, k) => ({ step: k + 1, x, y: drag.from.y + 2, color: UNDER, tolerance: 2 })),
          ...columns.map((x) => ({ step: 0, x, y: drag.from.y + 2, color: HALVED, tolerance: 2 })),
        ];
        const { sent, seen } = await input.timedInput(list, { points, timeout: 2000 });
        columns.forEach((_, k) => {
          const undimmed = seen[k];
          const dimmed = seen[MOVES + k];
          delays.push(undimmed === null ? null : undimmed - sent[k + 1]);
          if (dimmed !== null && dimmed < sent[k + 1]) dimmedBefore++;
        });
      }
      const got = await selection(pick);
      if (got?.kind !== 'region' || got.bounds.x !== drag.from.x || got.bounds.width !== drag.to.x - drag.from.x + 1) {
        console.log(`  (drag ${round}: selected ${JSON.stringify(got?.bounds ?? got)})`);
      }
      await overlayGone(fixture, monitors);
    }
    printStats('processor time per move: node.exe', cpu.node);
    printStats('processor time per move: wineserver', cpu.wineserver);
    printStats('processor time per move: X server', cpu.xserver);
    printStats('move -> the X screen shows the rectangle to it', delays);
    console.log(`  (${dimmedBefore} of ${delays.length} columns were seen dimmed before their move)`);
  } finally {
    await fixture.close();
  }
}

if (process.platform === 'win32') {
  benchWindows().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
} else if (process.argv.includes('--wine')) {
  runUnderWine('region.js');
} else {
  console.error('usage: node bench/region.js --wine [--picks N] [--drags N]');
  process.exitCode = 2;
}
