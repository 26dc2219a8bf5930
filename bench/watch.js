'use strict';
// Figures for velquist's watches: change -> listener latency (median, p95) in
// a 60 Hz drag of a window of another process, the CPU time each event costs
// (node.exe alone, and node.exe + wineserver + Xvfb, beside the same drag with
// no watch), the CPU time of an idle watch over 30 s beside the floor (no
// watch at all), and the longest gap between the records of a Worker's watch
// of a window dragged at 200 Hz while the main thread opens a watch of 4,000
// ids (and, beside it, while it reads the same ids with getWindows).
//
//   WINE_BED=10 NODE_WIN_VERSION=24 node bench/watch.js --wine [--steps N] [--opening]
//       the Windows build in the Windows node.exe under Wine; Wine 10 is the
//       bed that sends the events (Wine 8 sends none: latencies stay empty);
//       --opening: only the figures of a watch opening beside another's drag
//   node bench/watch.js [--steps N]
//       the simulation build on the simulated desktop: latency only (no
//       other process, no system CPU)
//
// Prints figures only; nothing is asserted. Build first (npm run build:win,
// npm run build:sim). N (default 300) is the number of steps of the drag.

const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { repoRoot, argValue, stats, runUnderWine } = require('./support.js');

const STEPS = argValue('--steps', 300);
const PERIOD_MS = 16;  // 60 Hz
const IDLE_MS = 30000;
const DX = 2;

const { sleep } = require(path.join(repoRoot, 'tests', 'support', 'waits.js'));
const nowMicros = () => (performance.timeOrigin + performance.now()) * 1000;

function printLatency(label, micros) {
  if (micros.length === 0) {
    console.log(`  ${label}: no record arrived`);
    return;
  }
  const s = stats(micros.map((v) => v / 1000));
  const f = (v) => v.toFixed(3).padStart(8);
  console.log(`  ${label.padEnd(44)} n=${String(s.n).padStart(4)}  min${f(s.min)}  median${f(s.median)}  p95${f(s.p95)}  max${f(s.max)} ms`);
}

// Latency of each record whose x is a step of the drag: its arrival less the
// time of that step's move.
function latencies(records, start, times) {
  const out = [];
  for (const { x, arrived } of records) {
    const step = (x - start) / DX;
    if (Number.isInteger(step) && step >= 1 && step <= times.length) out.push(arrived - times[step - 1]);
  }
  return out;
}

// A Worker's watch of window 0 while window 0 moves at 200 Hz; meanwhile the
// main thread opens (and closes) a watch of OPENING_IDS ids of window 1, then
// reads the same ids with getWindows. Gaps are between the Worker's records.
const OPENING_IDS = 4000;
async function benchOpening(velquist, fixture) {
  const { Worker } = require('node:worker_threads');
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const velquist = require(workerData.packagePath);
    const arrivals = [];
    const watch = velquist.watchWindows([workerData.sourceId], () => arrivals.push(performance.timeOrigin + performance.now()));
    parentPort.postMessage('watching');
    parentPort.once('message', () => {
      watch.close();
      parentPort.postMessage(arrivals);
    });
  `, { eval: true, workerData: { packagePath: path.join(repoRoot, 'window-info'), sourceId: `window:${fixture.handles[0]}:0` } });
  await new Promise((resolve) => worker.once('message', resolve));
  const ids = Array.from({ length: OPENING_IDS }, (_, i) => `window:${fixture.handles[1]}:${i}`);
  const periodMs = 5;
  const steps = 4000;
  const dragged = fixture.drag(0, { steps, dx: 1, dy: 0, periodMs });
  await sleep(500);
  const stamp = () => performance.timeOrigin + performance.now();
  const opening = { from: stamp() };
  const watch = velquist.watchWindows(ids, () => {});
  opening.to = stamp();
  watch.close();
  await sleep(500);
  const reading = { from: stamp() };
  velquist.getWindows(ids);
  reading.to = stamp();
  await sleep(500);
  const times = await dragged;
  worker.postMessage('stop');
  const arrivals = await new Promise((resolve) => worker.once('message', resolve));
  await worker.terminate();
  const longestGap = ({ from, to }) => {
    // The records around the stretch: the last before it, those in it, the first after it.
    const before = arrivals.filter((t) => t < from).at(-1);
    const after = arrivals.find((t) => t > to);
    const inside = arrivals.filter((t) => t >= from && t <= to);
    const points = [before, ...inside, after].filter((t) => t !== undefined);
    let gap = 0;
    for (let i = 1; i < points.length; i++) gap = Math.max(gap, points[i] - points[i - 1]);
    return { gap, inside: inside.length };
  };
  const dragEnd = times.at(-1) / 1000;
  if (arrivals.length === 0) {
    console.log(`A Worker's watch of a window dragged at ${1000 / periodMs} Hz: no record arrived (this bed sends no move events)`);
    return;
  }
  console.log(`A Worker's watch of a window dragged at ${1000 / periodMs} Hz (${steps} steps), ${arrivals.length} records; the main thread meanwhile:`);
  for (const [label, stretch] of [[`opens a watch of ${OPENING_IDS} ids`, opening], [`reads the same ids with getWindows`, reading]]) {
    const { gap, inside } = longestGap(stretch);
    const during = stretch.to <= dragEnd ? '' : ' (the drag ended during it)';
    console.log(`  ${label.padEnd(40)} ${(stretch.to - stretch.from).toFixed(0).padStart(6)} ms; the Worker got ${inside} records, longest gap ${gap.toFixed(1)} ms${during}`);
  }
}

async function benchWine() {
  const velquist = require(path.join(repoRoot, 'tests', 'modules.js')).windowsPackage('velquist');
  const input = require(path.join(repoRoot, 'tests', 'support', 'input.js'));
  const { WindowsFixture, scratchDir } = require(path.join(repoRoot, 'tests', 'support', 'windows-fixture.js'));
  const fs = require('node:fs');
  const systemCpu = async () => {
    const t = await input.cpuTimes();
    return { total: t.node + t.wineserver + t.xvfb, node: t.node };
  };

  const dir = scratchDir();
  const fixture = await WindowsFixture.start([
    { state: 'normal', left: 100, top: 100, width: 300, height: 200 },
    { state: 'normal', left: 500, top: 400, width: 200, height: 150 },
  ], { dir });
  try {
    await fixture.stable([0, 1], () => null);
    if (process.argv.includes('--opening')) {
      await benchOpening(velquist, fixture);
      return;
    }
    const sourceId = `window:${fixture.handles[0]}:0`;
    console.log(`Wine ${process.env.WINE_BED || '8'}, node.exe ${process.version}: a ${STEPS}-step drag at 60 Hz (SetWindowPos by the window's own process)`);

    const drag = async (watching) => {
      const origin = velquist.getWindows([sourceId])[0].bounds.x;
      const records = [];
      const watch = watching ? velquist.watchWindows([sourceId], (record) => {
        records.push({ x: record.window?.bounds.x, arrived: nowMicros() });
      }) : null;
      await sleep(200);
      const before = await systemCpu();
      const times = await fixture.drag(0, { steps: STEPS, dx: DX, dy: 0, periodMs: PERIOD_MS });
      // The last records are on their way for a few ms.
      await sleep(500);
      const after = await systemCpu();
      watch?.close();
      await fixture.place(0, { left: 100, top: 100, width: 300, height: 200 });
      await sleep(200);
      return { records, times, origin, cpu: { total: after.total - before.total, node: after.node - before.node } };
    };

    const bare = await drag(false);
    const watched = await drag(true);
    printLatency('change -> listener (fixture call to listener)', latencies(watched.records, watched.origin, watched.times));
    const n = watched.records.length;
    console.log(`  records: ${n} for ${STEPS} moves`);
    const perEvent = (k) => (n === 0 ? 'n/a' : `${((watched.cpu[k] - bare.cpu[k]) / n).toFixed(3)} ms`);
    console.log(`  CPU during the drag: watched ${watched.cpu.total.toFixed(0)} ms (node.exe ${watched.cpu.node.toFixed(0)}), ` +
      `no watch ${bare.cpu.total.toFixed(0)} ms (node.exe ${bare.cpu.node.toFixed(0)})`);
    console.log(`  CPU per event (watched less no watch, over the records): node.exe ${perEvent('node')}, node.exe + wineserver + Xvfb ${perEvent('total')}`);
    if (n > 0) console.log(`  (/proc counts CPU in 10 ms steps: +-${(20 / n).toFixed(3)} ms per event over ${n} records)`);

    console.log(`CPU time of node.exe, wineserver and Xvfb together over ${IDLE_MS / 1000} s with nothing changing`);
    for (const row of [{ label: 'no watch (floor)' }, { label: 'an open watchWindows and watchForeground', watch: true }]) {
      const watches = row.watch ? [velquist.watchWindows([sourceId], () => {}), velquist.watchForeground(() => {})] : [];
      await sleep(500);
      const before = await systemCpu();
      await sleep(IDLE_MS);
      const after = await systemCpu();
      for (const watch of watches) watch.close();
      const used = after.total - before.total;
      console.log(`  ${row.label.padEnd(44)} ${used.toFixed(0).padStart(5)} ms (${(used / IDLE_MS * 100).toFixed(2)}% of one core; node.exe ${(after.node - before.node).toFixed(0)} ms)`);
    }
    await fixture.place(0, { left: 100, top: 100, width: 300, height: 200 });
    await benchOpening(velquist, fixture);
  } finally {
    await fixture.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function benchSimulation() {
  const { simModule, simPackage } = require(path.join(repoRoot, 'tests', 'modules.js'));
  const sim = simModule('win32sim');
  const velquist = simPackage('velquist');
  sim.setCallLogEnabled(false);
  sim.setProcess({ pid: 4200, imagePath: '\\Device\\HarddiskVolume3\\app.exe' });
  const hwnd = sim.createWindow({ pid: 4200, title: 'dragged', rect: { left: 0, top: 0, right: 300, bottom: 200 } });
  const records = [];
  const watch = velquist.watchWindows([`window:${hwnd}:0`], (record) => records.push({ x: record.window.bounds.x, arrived: nowMicros() }));
  const times = [];
  for (let i = 1; i <= STEPS; i++) {
    times.push(nowMicros());
    sim.setWindow(hwnd, { rect: { left: i * DX, top: 0, right: i * DX + 300, bottom: 200 } });
    await sleep(PERIOD_MS);
  }
  await sleep(100);
  watch.close();
  console.log(`Simulation: a ${STEPS}-step drag at 60 Hz`);
  printLatency('change -> listener (setWindow to listener)', latencies(records, 0, times));
  console.log(`  records: ${records.length} for ${STEPS} moves`);
}

if (process.platform !== 'win32' && process.argv.includes('--wine')) {
  runUnderWine('watch.js');
} else {
  (process.platform === 'win32' ? benchWine() : benchSimulation()).catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
}
