'use strict';
// Figures for tintaro's picks: the copy of the screen a pick takes (time and
// memory; the whole virtual screen at once against each monitor alone, as a
// copy per monitor on its first visit would take it), the cost of one tick's
// sample, of a tick that repaints the preview with and without the magnifier,
// click and tick latency, CPU time of an idle pick (under Wine also over
// node.exe, wineserver and Xvfb together, beside the floor it stands on: no
// timer, and a bare 100 ms timer from tests/helpers/tick-floor), and handles
// and memory after many picks.
//
//   node bench/picker.js [--picks N] [--tintaro PATH]
//                                             Linux: the simulation build (or
//                                             PATH, e.g. an earlier build) on the
//                                             simulated desktop
//   node bench/picker.js --wine [--picks N]   the Windows build in the Windows
//                                             node.exe under Wine (on Xvfb, with
//                                             real input through xdotool)
//
// Prints figures only; nothing is asserted. Build first (npm run build:sim,
// npm run build:win). N (default 50) is the number of consecutive picks after
// which handles and memory are compared with those after the first.

const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { repoRoot, argValue, stats, runUnderWine } = require('./support.js');

const { startPick: recordPick, waitForEvents, completion } =
  require(path.join(repoRoot, 'tests', 'support', 'picking.js'));
const MASK_CLASS = 'picker_mask_win_cls';
const IDLE_MS = 5000;

function argText(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const PICKS = argValue('--picks', 50);
// Handles and memory are read after these picks (a leak grows with the count).
const SAMPLE_AFTER = new Set([1, 2, 10, PICKS].filter((i) => i <= PICKS));

const nowMs = () => performance.now();
const { sleep } = require(path.join(repoRoot, 'tests', 'support', 'waits.js'));

function printStats(label, values, unit = 'ms') {
  const s = stats(values);
  const f = (v) => v.toFixed(3).padStart(9);
  console.log(`  ${label.padEnd(52)} n=${String(s.n).padStart(3)}  min${f(s.min)}  median${f(s.median)}  p95${f(s.p95)}  max${f(s.max)} ${unit}`);
}

// Picks are run and recorded by the helper the Wine tests use; its listener
// stamps each event with performance.now(), the clock of nowMs().
function startPick(tintaro, options) {
  const pick = recordPick(tintaro, options);
  if (pick.handle === undefined) throw new Error('startTintaro refused the pick');
  return pick;
}

// The pick's event number `count` (from 1), once it has come.
async function eventCount(pick, count, ms = 30000) {
  return (await waitForEvents(pick, count, ms))[count - 1];
}

function cpuMs(usage) {
  return (usage.user + usage.system) / 1000;
}

// CPU time of the whole process over IDLE_MS: without a pick, then during an
// idle pick with mouse-move events off and on. `spread(pick)` waits until the
// mask covers the monitor, `end(pick)` ends the pick with a click.
async function printIdleCpu(tintaro, spread, end) {
  for (const options of [null, { onMouseMoveEnabled: false }, { onMouseMoveEnabled: true }]) {
    let idlePick = null;
    if (options) {
      idlePick = startPick(tintaro, options);
      await spread(idlePick);
    }
    if (global.gc) global.gc();
    const before = process.cpuUsage();
    const events = idlePick ? idlePick.events.length : 0;
    await sleep(IDLE_MS);
    const used = cpuMs(process.cpuUsage(before));
    const label = options ? `pick, onMouseMoveEnabled ${options.onMouseMoveEnabled}` : 'no pick (baseline)';
    const got = idlePick ? `, ${idlePick.events.length - events} events` : '';
    console.log(`  ${label.padEnd(40)} ${used.toFixed(1).padStart(8)} ms CPU (${(used / IDLE_MS * 100).toFixed(2)}% of one core)${got}`);
    if (idlePick) await end(idlePick);
  }
}

function memoryLine(label, memory, extra) {
  const mb = (v) => `${(v / 1048576).toFixed(2)} MiB`;
  console.log(`  ${label.padEnd(22)} rss ${mb(memory.rss)}, heapUsed ${mb(memory.heapUsed)}, external ${mb(memory.external)}${extra}`);
}

// ---------------------------------------------------------------------------
// Linux, simulated desktop (virtual clock for latencies, real clock for CPU)

async function benchSimulation() {
  const { simModule, simModulePath } = require(path.join(repoRoot, 'tests', 'modules.js'));
  const sim = simModule('win32sim');
  const tintaroPath = path.resolve(argText('--tintaro', simModulePath('tintaro')));
  const tintaro = require(tintaroPath);
  sim.reset();
  sim.setCallLogEnabled(false);
  sim.setScreenColor(0x563412);
  sim.mouseMove({ x: 500, y: 300 });

  // Starts a pick and lets the first tick spread the mask (virtual clock).
  async function spreadPick(options) {
    const pick = startPick(tintaro, options);
    const mask = sim.waitForWindow(MASK_CLASS, { timeoutMs: 10000 });
    if (!mask) throw new Error('no mask window');
    sim.waitIdle();
    sim.advanceTime(100);
    sim.waitIdle();
    if (sim.windowFromPoint(sim.cursorPos()) !== mask) throw new Error('the mask did not spread');
    await sleep(0);
    return pick;
  }

  async function clickPick(pick) {
    sim.mouseDown('left');
    sim.waitIdle();
    const t0 = nowMs();
    sim.mouseUp('left');
    const count = pick.events.length + 1;
    const ev = await eventCount(pick, count);
    await completion(pick);
    if (!sim.waitForNoQueues(10000)) throw new Error('the UI thread did not end');
    return { latency: ev.at - t0, event: ev };
  }

  console.log(`tintaro in the simulation (Linux node, ${path.relative(repoRoot, tintaroPath)})`);

  // The copy is what the UI thread does from EnumDisplayMonitors up to the
  // release of the screen DC (real clock of the call log).
  console.log('Copy of the screen at the start of a pick (real clock; bitmap memory of the layer)');
  const layouts = [
    ['one 1280x800 monitor', [{ left: 0, top: 0, right: 1280, bottom: 800 }]],
    ['one 3840x2160 monitor (= a copy per monitor, per first visit)', [{ left: 0, top: 0, right: 3840, bottom: 2160 }]],
    ['two 3840x2160 monitors (whole virtual screen)', [{ left: 0, top: 0, right: 3840, bottom: 2160 },
      { left: 3840, top: 0, right: 7680, bottom: 2160 }]],
  ];
  for (const [label, monitors] of layouts) {
    sim.setMonitors(monitors);
    sim.mouseMove({ x: 500, y: 300 });
    sim.setCallLogEnabled(true);
    const took = [];
    let bytes = 0;
    for (let i = 0; i < 10; i++) {
      sim.clearCallLog();
      const pick = await spreadPick({});
      const log = sim.callLog({});
      const begin = log.findIndex((c) => c.api === 'EnumDisplayMonitors');
      const end = log.findIndex((c, at) => at > begin && c.api === 'ReleaseDC');
      if (begin < 0 || end < 0) {
        console.log(`  ${label}: no copy seen in the call log (a build without one)`);
        await clickPick(pick);
        break;
      }
      took.push((log[end].at - log[begin].at) / 1000);
      bytes = sim.counts().bitmapBytes;
      await clickPick(pick);
    }
    if (took.length) {
      printStats(label, took);
      console.log(`  ${''.padEnd(52)} bitmap ${(bytes / 1048576).toFixed(1)} MiB`);
    }
  }
  sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080 }]);
  sim.mouseMove({ x: 500, y: 300 });

  // One tick on the UI thread, from its dispatch to the thread's next wait,
  // with nothing else to do (no preview, no mouse-move events).
  console.log('One tick on the UI thread: sample, mask check and side decision (real clock)');
  {
    const pick = await spreadPick({ showPreview: false });
    sim.clearCallLog();
    for (let i = 0; i < 200; i++) {
      sim.advanceTime(100);
      sim.waitIdle();
    }
    const log = sim.callLog({});
    const ticks = [];
    log.forEach((c, at) => {
      if (c.api !== 'DispatchMessageW' || c.args.msg !== 0x113) return;
      const next = log.slice(at + 1).find((n) => n.api === 'GetMessageW' && n.thread === c.thread);
      if (next) ticks.push((next.at - c.at) / 1000);
    });
    printStats('WM_TIMER dispatched -> next GetMessageW', ticks);
    await clickPick(pick);
  }

  // A tick that finds a new pixel (the cursor moves one pixel per tick) and
  // the repaint of the preview that follows it: from the timer's dispatch to
  // the UI thread's first GetMessageW after the preview's WM_PAINT.
  console.log('One tick with a new sample and the preview\'s repaint (real clock)');
  // Pixels 500 and 501 of a different color each: every tick a new color.
  sim.fillScreen({ left: 501, top: 0, right: 502, bottom: 1080 }, 0x123456);
  for (const magnifier of [0, 4, 8, 16]) {
    const pick = await spreadPick({ magnifier, previewSize: 100 });
    sim.clearCallLog();
    for (let i = 0; i < 200; i++) {
      sim.mouseMove({ x: 500 + (i % 2), y: 300 });
      sim.waitIdle();
      sim.advanceTime(100);
      sim.waitIdle();
    }
    const log = sim.callLog({});
    const ticks = [];
    log.forEach((c, at) => {
      if (c.api !== 'DispatchMessageW' || c.args.msg !== 0x113) return;
      let painted = false;
      for (let n = at + 1; n < log.length; n++) {
        const next = log[n];
        if (next.thread !== c.thread) continue;
        if (next.api === 'DispatchMessageW' && next.args.msg === 0x113) break;
        if (next.api === 'DispatchMessageW' && next.args.msg === 0x0f) painted = true;
        if (next.api === 'GetMessageW' && painted) {
          ticks.push((next.at - c.at) / 1000);
          break;
        }
      }
    });
    const label = magnifier ? `magnifier ${magnifier} (100 px preview)` : 'swatch, no magnifier (100 px preview)';
    if (ticks.length) printStats(label, ticks);
    else console.log(`  ${label}: no repainting tick seen`);
    await clickPick(pick);
  }
  sim.setScreenColor(0x563412);
  sim.setCallLogEnabled(false);

  console.log(`Handles and memory over ${PICKS} consecutive picks (virtual clock)`);
  const counts = [];
  for (let i = 1; i <= PICKS; i++) {
    await clickPick(await spreadPick());
    await sleep(0);
    if (SAMPLE_AFTER.has(i)) counts.push({ i, sim: sim.counts(), memory: process.memoryUsage() });
  }
  for (const { i, sim: c, memory } of counts) {
    memoryLine(`after pick ${i}:`, memory,
      `; sim handles ${c.handles}, DCs ${c.dcs}, GDI objects ${c.gdiObjects}, cursors ${c.cursors}, windows ${c.windows}, classes ${c.classes}, timers ${c.timers}, queues ${c.queues}`);
  }

  console.log('Latency (virtual clock; monotonic clock of the script thread)');
  const clicks = [];
  for (let i = 0; i < 30; i++) clicks.push((await clickPick(await spreadPick())).latency);
  printStats('button-up injected -> "mouseClick" listener call', clicks);

  const pick = await spreadPick({ onMouseMoveEnabled: true });
  await eventCount(pick, 1);
  const ticks = [];
  for (let i = 0; i < 100; i++) {
    const count = pick.events.length + 1;
    sim.waitIdle();
    const t0 = nowMs();
    sim.advanceTime(100);
    const ev = await eventCount(pick, count);
    ticks.push(ev.at - t0);
  }
  printStats('tick due (advanceTime) -> "mouseMove" listener call', ticks);
  await clickPick(pick);

  console.log(`CPU time of the whole process during a ${IDLE_MS / 1000} s idle pick (real-time clock)`);
  sim.setRealTime(true);
  {
    // The first pick on the real clock costs more (the clock catches up); not counted.
    const warmUp = startPick(tintaro, {});
    sim.waitForWindow(MASK_CLASS, { timeoutMs: 10000 });
    await sleep(1000);
    sim.click('left');
    await completion(warmUp);
    sim.waitForNoQueues(10000);
  }
  await printIdleCpu(tintaro, async () => {
    sim.waitForWindow(MASK_CLASS, { timeoutMs: 10000 });
    await sleep(300);
  }, async (pick) => {
    sim.click('left');
    await completion(pick);
    sim.waitForNoQueues(10000);
  });
  sim.setRealTime(false);
}

// ---------------------------------------------------------------------------
// Windows node.exe under Wine, real windows and input

async function benchWindows() {
  const input = require(path.join(repoRoot, 'tests', 'support', 'input.js'));
  const { ColorFixture, handleCount } = require(path.join(repoRoot, 'tests', 'support', 'color-fixture.js'));
  const { moveTo, maskUnder } = require(path.join(repoRoot, 'tests', 'support', 'picking.js'));
  const { windowsModule, windowsTestAddonPath } = require(path.join(repoRoot, 'tests', 'modules.js'));
  const tintaro = windowsModule('tintaro');

  const fixture = await ColorFixture.start([{ left: 200, top: 150, width: 240, height: 160, color: '123456' },
    { left: 560, top: 150, width: 160, height: 160, color: 'pattern' }]);
  const { x, y } = fixture.windows[0].centre;
  await moveTo(input, fixture, x, y);

  async function clickPick(options) {
    const pick = startPick(tintaro, options);
    await maskUnder(fixture, x, y);
    await sleep(300);
    const count = pick.events.length + 1;
    const t0 = nowMs();
    await input.click(1);
    const t1 = nowMs();
    const ev = await eventCount(pick, count);
    const clickDone = nowMs();
    await completion(pick);
    return { fromStart: ev.at - t0, fromDone: ev.at - t1, teardown: nowMs() - clickDone };
  }

  console.log('tintaro under Wine (Windows node.exe, the package picker/, Xvfb, xdotool)');
  try {
    // What the picker's calls cost here, measured by the color fixture in a
    // process of its own: one copy of the virtual screen, one of each monitor
    // alone, and one sample from the screen against one from the copy.
    console.log('Copy of the screen and one sample (color-fixture --capture-cost, 20 rounds; median and max)');
    const { execFileSync } = require('node:child_process');
    const { fixtureExe } = require(path.join(repoRoot, 'tests', 'support', 'color-fixture.js'));
    for (const line of execFileSync(fixtureExe, ['--capture-cost', '20'], { encoding: 'utf8' }).trim().split(/\r?\n/)) {
      const parts = line.trim().split(' ');
      const [median, max] = parts.slice(-2).map(Number);
      const what = {
        screen: () => `copy of the virtual screen ${parts[1]}x${parts[2]} (${(Number(parts[3]) / 1048576).toFixed(1)} MiB)`,
        monitor: () => `copy of monitor ${parts[1]} alone ${parts[2]}x${parts[3]} (${(Number(parts[4]) / 1048576).toFixed(1)} MiB)`,
        getpixel: () => 'sample before: GetDC + GetPixel + ReleaseDC',
        copyread: () => 'sample now: one read of the copy\'s bits',
      }[parts[0]];
      if (!what) {
        console.log(`  ${line}`);
        continue;
      }
      console.log(`  ${what().padEnd(60)} median ${(median / 1000).toFixed(4).padStart(9)} ms  max ${(max / 1000).toFixed(4).padStart(9)} ms`);
    }

    console.log(`Handles and memory over ${PICKS} consecutive picks`);
    const samples = [];
    const teardowns = [];
    for (let i = 1; i <= PICKS; i++) {
      teardowns.push((await clickPick()).teardown);
      if (SAMPLE_AFTER.has(i)) samples.push({ i, handles: await handleCount(process.pid), memory: process.memoryUsage() });
    }
    for (const { i, handles, memory } of samples) {
      memoryLine(`after pick ${i}:`, memory,
        `; handles ${handles.handles} (${handles.source}), GDI ${handles.gdi}, USER ${handles.user} (GetGuiResources)`);
    }
    printStats('"mouseClick" delivered -> completion callback', teardowns);

    console.log('Latency (monotonic clock of the script thread)');
    const fromStart = [];
    const fromDone = [];
    for (let i = 0; i < 10; i++) {
      const r = await clickPick();
      fromStart.push(r.fromStart);
      fromDone.push(r.fromDone);
    }
    printStats('xdotool click requested -> "mouseClick" listener call', fromStart);
    printStats('xdotool click command completed -> listener call', fromDone);
    console.log('  (the click goes through the input bridge and xdotool, whose click command returns only');
    console.log('   after a delay of its own that follows the release: a negative figure is that wait)');

    const pick = startPick(tintaro, { onMouseMoveEnabled: true });
    await maskUnder(fixture, x, y);
    const first = pick.events.length;
    await eventCount(pick, first + 51);
    const gaps = [];
    for (let i = first + 1; i <= first + 50; i++) gaps.push(pick.events[i].at - pick.events[i - 1].at);
    printStats('gap between consecutive "mouseMove" listener calls', gaps);
    console.log('  (the tick itself cannot be seen from outside the module under Wine: node bench/picker.js');
    console.log('   gives tick -> listener in the simulation; this is the regularity of the 100 ms ticks)');
    await input.click(1);
    await completion(pick);

    console.log(`CPU time of the whole process during a ${IDLE_MS / 1000} s idle pick (mouse at rest)`);
    await printIdleCpu(tintaro, () => maskUnder(fixture, x, y), async (pick) => {
      await input.click(1);
      await completion(pick);
    });

    // What the system spends on a pick: node.exe (and its parent node.exe,
    // which only waits), wineserver and Xvfb, read from /proc by the input
    // bridge (10 ms resolution).
    const systemCpu = async () => {
      const t = await input.cpuTimes();
      return { total: t.node + t.wineserver + t.xvfb, ...t };
    };
    const SYSTEM_IDLE_MS = 10000;
    // The floor under a pick: node.exe with nothing running, then a 100 ms
    // window timer on a thread of its own (tick-floor.node, no picker), empty
    // and with the calls a tick at rest cannot do without (GetCursorPos,
    // WindowFromPoint). A pick's row is read against these.
    const tickFloor = require(windowsTestAddonPath('tick-floor'));
    const rows = [
      { label: 'no pick, no timer (baseline)' },
      { label: 'no pick, empty 100 ms window timer (tick-floor.node)', timer: 'empty' },
      { label: 'no pick, 100 ms timer + GetCursorPos + WindowFromPoint', timer: 'position' },
      ...[{ onMouseMoveEnabled: false }, { onMouseMoveEnabled: true },
        { onMouseMoveEnabled: false, magnifier: 8 }, { onMouseMoveEnabled: false, showText: true }]
        .map((options) => ({ label: `pick, ${JSON.stringify(options)}`, options })),
    ];
    console.log(`CPU time of node.exe, wineserver and Xvfb together during ${SYSTEM_IDLE_MS / 1000} s at rest (the mouse still)`);
    const figures = new Map();
    for (const row of rows) {
      const pick = row.options ? startPick(tintaro, row.options) : null;
      if (pick) {
        await maskUnder(fixture, x, y);
        await sleep(500);
      }
      if (row.timer && !tickFloor.start(row.timer)) throw new Error('tick-floor.node did not start its timer');
      if (row.timer) await sleep(500);
      const before = await systemCpu();
      await sleep(SYSTEM_IDLE_MS);
      const after = await systemCpu();
      const ticks = row.timer ? `, ${tickFloor.stop()} ticks` : '';
      const part = (k) => (after[k] - before[k]).toFixed(0);
      const used = after.total - before.total;
      figures.set(row.label, used);
      console.log(`  ${row.label.padEnd(58)} ${used.toFixed(0).padStart(6)} ms CPU (${(used / SYSTEM_IDLE_MS * 100).toFixed(2)}% of one core; node.exe ${part('node')}, wineserver ${part('wineserver')}, Xvfb ${part('xvfb')}${ticks})`);
      if (pick) {
        await input.click(1);
        await completion(pick);
      }
    }
    const pct = (label) => `${(figures.get(label) / SYSTEM_IDLE_MS * 100).toFixed(2)}%`;
    console.log(`  floor under an idle pick here: ${pct(rows[0].label)} with nothing running, ${pct(rows[1].label)} with an empty`);
    console.log(`   100 ms timer, ${pct(rows[2].label)} with its position calls; the pick with events off: ${pct(rows[3].label)}`);
    console.log('   (10 ms resolution of /proc: a 10 s figure varies by a few tenths of a percent between runs)');

    // Ticks that each find a new pixel: the pointer moves by one pixel every
    // 100 ms, so every tick samples a new position and repaints the preview.
    // The figure per tick is the CPU of the three processes over the ticks,
    // the pointer's moves (xdotool, the X server, Wine's input) included alike
    // in every row; the rows differ by what the preview draws.
    const MOVING_TICKS = 50;
    console.log(`CPU per tick with the pointer moving one pixel per tick (${MOVING_TICKS} ticks; node.exe + wineserver + Xvfb)`);
    // Over the pattern window: every pixel a new color.
    const over = fixture.windows[1].centre;
    await moveTo(input, fixture, over.x, over.y);
    for (const magnifier of [0, 4, 8, 16]) {
      const pick = startPick(tintaro, { previewSize: 100, magnifier });
      await maskUnder(fixture, over.x, over.y);
      await sleep(300);
      const before = await systemCpu();
      const t0 = nowMs();
      for (let i = 1; i <= MOVING_TICKS; i++) {
        await input.mouseMove(over.x + (i % 2), over.y);
        const wait = t0 + i * 100 - nowMs();
        if (wait > 0) await sleep(wait);
      }
      const after = await systemCpu();
      const elapsed = nowMs() - t0;
      const perTick = (after.total - before.total) / (elapsed / 100);
      const label = magnifier ? `magnifier ${magnifier} (100 px preview)` : 'swatch, no magnifier (100 px preview)';
      console.log(`  ${label.padEnd(52)} ${perTick.toFixed(2).padStart(7)} ms CPU per tick (${(after.total - before.total).toFixed(0)} ms over ${(elapsed / 1000).toFixed(1)} s)`);
      await input.click(1);
      await completion(pick);
    }
  } finally {
    await fixture.close();
  }
}

// The module writes its progress lines to standard output; the measuring
// runs in a child process whose output is passed on without them.
function runFiltered() {
  const { spawn } = require('node:child_process');
  const readline = require('node:readline');
  // --expose-gc: a collection before each CPU figure keeps earlier garbage out of it.
  const child = spawn(process.execPath, ['--expose-gc', __filename, ...process.argv.slice(2), '--child'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let omitted = 0;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (/^(StartTintaro|Tintaro::Execute)/.test(line)) omitted++;
    else console.log(line);
  });
  child.on('close', (code) => {
    console.log(`(${omitted} progress lines of the module left out)`);
    process.exitCode = code === null ? 1 : code;
  });
}

if (!process.argv.includes('--child')) {
  if (process.platform !== 'win32' && process.argv.includes('--wine')) runUnderWine('picker.js');
  else runFiltered();
} else if (process.platform === 'win32') {
  benchWindows().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
} else {
  benchSimulation().then(() => process.exit(), (error) => {
    console.error(error);
    process.exit(1);
  });
}
