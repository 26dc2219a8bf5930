'use strict';
// Cost of getWindowInfoLists per id, for 10, 100 and 1,000 ids; of
// listWindows over 200 windows and of getWindows per window.
//
//   node bench/window-info.js          Linux: the simulation build on the
//                                      simulated desktop
//   node bench/window-info.js --wine   the Windows build in the Windows
//                                      node.exe under Wine (on Xvfb), on real
//                                      windows, beside the same platform calls
//                                      made from plain C (window-info-calls.exe)
//
// Prints figures only; nothing is asserted. Build first (npm run build:sim,
// npm run build:win).

const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repoRoot = path.resolve(__dirname, '..');
const COUNTS = [10, 100, 1000];
const WINDOW_COUNT = 10;
const MIN_ROUNDS = 5;
const MIN_ROUND_TIME_MS = 1000;

// Best and median microseconds per id over rounds of one call each.
function timeCalls(getWindowInfoLists, text, ids) {
  getWindowInfoLists(text);  // warm-up
  const perId = [];
  const started = process.hrtime.bigint();
  while (perId.length < MIN_ROUNDS ||
         Number(process.hrtime.bigint() - started) / 1e6 < MIN_ROUND_TIME_MS) {
    const t0 = process.hrtime.bigint();
    const result = getWindowInfoLists(text);
    const t1 = process.hrtime.bigint();
    if (!Array.isArray(result) || result.length !== ids) throw new Error('unexpected result');
    perId.push(Number(t1 - t0) / 1e3 / ids);
  }
  perId.sort((a, b) => a - b);
  return { best: perId[0], median: perId[Math.floor(perId.length / 2)], rounds: perId.length };
}

const us = (n) => n.toFixed(2).padStart(9);
const GEOMETRY_WINDOWS = 200;

// Best and median microseconds per unit (a call divided by `units`) over
// rounds of one call each.
function timeRounds(call, units) {
  call();  // warm-up
  const per = [];
  const started = process.hrtime.bigint();
  while (per.length < MIN_ROUNDS || Number(process.hrtime.bigint() - started) / 1e6 < MIN_ROUND_TIME_MS) {
    const t0 = process.hrtime.bigint();
    call();
    per.push(Number(process.hrtime.bigint() - t0) / 1e3 / units);
  }
  per.sort((a, b) => a - b);
  return { best: per[0], median: per[Math.floor(per.length / 2)], rounds: per.length };
}

// 200 titled windows in a grid, 10 by 20, inside a 1280x800 screen.
const gridWindow = (i) => ({ left: 10 + (i % 20) * 60, top: 10 + Math.floor(i / 20) * 70, width: 200, height: 150 });

function idsFor(handles, count) {
  return JSON.stringify(Array.from({ length: count }, (_, i) => `window:${handles[i % handles.length]}:${i}`));
}

// ---------------------------------------------------------------------------
// Linux, simulated desktop

function benchSimulation() {
  const { simModule } = require(path.join(repoRoot, 'tests', 'modules.js'));
  const sim = simModule('win32sim');
  const velquist = simModule('velquist');
  sim.reset();
  sim.setCallLogEnabled(false);
  const handles = [];
  for (let i = 0; i < WINDOW_COUNT; i++) {
    const pid = 4000 + i;
    sim.setProcess({ pid, imagePath: `\\Device\\HarddiskVolume3\\Program Files\\App ${i}\\app-${i}.exe` });
    handles.push(sim.createWindow({ pid, rect: { left: 10 * i, top: 20 * i, right: 10 * i + 640, bottom: 20 * i + 480 } }));
  }
  const velquistApi = require(path.join(repoRoot, 'tests', 'modules.js')).simPackage('velquist');
  const geometry = [];
  for (let i = 0; i < GEOMETRY_WINDOWS; i++) {
    const w = gridWindow(i);
    geometry.push(sim.createWindow({ pid: 4000 + (i % WINDOW_COUNT), title: `window ${i}`, className: 'bench_cls',
      rect: { left: w.left, top: w.top, right: w.left + w.width, bottom: w.top + w.height } }));
  }
  const geometryIds = geometry.map((h) => `window:${h}:0`);
  const list = timeRounds(() => velquistApi.listWindows(), 1);
  const details = timeRounds(() => velquistApi.getWindows(geometryIds), GEOMETRY_WINDOWS);
  console.log(`window geometry on the simulated desktop (${velquistApi.listWindows().length} windows offered), microseconds`);
  console.log(`  listWindows per call    best ${us(list.best)}  median ${us(list.median)}  rounds ${list.rounds}`);
  console.log(`  getWindows per window   best ${us(details.best)}  median ${us(details.median)}  rounds ${details.rounds}`);
  for (const h of geometry) sim.destroyWindow(h);

  console.log(`getWindowInfoLists on the simulated desktop (${WINDOW_COUNT} windows of ${WINDOW_COUNT} processes), microseconds per id`);
  console.log('      ids      best    median  rounds');
  for (const count of COUNTS) {
    const t = timeCalls(velquist.getWindowInfoLists, idsFor(handles, count), count);
    console.log(`${String(count).padStart(9)} ${us(t.best)} ${us(t.median)} ${String(t.rounds).padStart(7)}`);
  }
  sim.reset();
}

// ---------------------------------------------------------------------------
// Windows node.exe under Wine

async function benchWindows() {
  const { WindowsFixture, scratchDir, velquistPath } =
    require(path.join(repoRoot, 'tests', 'support', 'windows-fixture.js'));
  const callsExe = path.join(repoRoot, 'build', 'win', 'bench', 'window-info-calls.exe');
  const velquist = require(velquistPath);
  const dir = scratchDir();
  const descs = Array.from({ length: WINDOW_COUNT }, (_, i) =>
    ({ state: i % 3 === 1 ? 'maximized' : 'normal', left: 20 * i, top: 15 * i, width: 400, height: 300 }));
  const fixture = await WindowsFixture.start(descs, { dir });
  try {
    console.log(`getWindowInfoLists under Wine on real windows (${WINDOW_COUNT} windows of one process), microseconds per id`);
    console.log('      ids   module best  median  rounds | plain C calls best  median  rounds');
    for (const count of COUNTS) {
      const t = timeCalls(velquist.getWindowInfoLists, idsFor(fixture.handles, count), count);
      const rounds = Math.max(MIN_ROUNDS, t.rounds);
      const out = execFileSync(callsExe,
        [String(count), String(rounds), ...fixture.handles], { encoding: 'utf8', timeout: 600000 });
      const [, , best, median, cRounds] = out.trim().split(' ');
      console.log(`${String(count).padStart(9)}   ${us(t.best)} ${us(t.median)} ${String(t.rounds).padStart(7)} |` +
                  `              ${us(Number(best))} ${us(Number(median))} ${String(cRounds).padStart(7)}`);
    }
    console.log('(plain C: GetWindowThreadProcessId, OpenProcess, K32GetProcessImageFileNameW, CloseHandle,');
    console.log(' GetWindowThreadProcessId, GetWindowRect, IsZoomed, IsIconic, IsWindowVisible per id)');
  } finally {
    await fixture.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  await benchGeometry(callsExe, require(path.join(repoRoot, 'tests', 'modules.js')).windowsPackage('velquist'));
}

// listWindows over 200 fixture windows and getWindows per window, beside the
// same platform calls from plain C (window-info-calls.exe --list, --details).
async function benchGeometry(callsExe, velquist) {
  const { WindowsFixture, scratchDir } =
    require(path.join(repoRoot, 'tests', 'support', 'windows-fixture.js'));
  const dir = scratchDir();
  const descs = Array.from({ length: GEOMETRY_WINDOWS }, (_, i) => ({ state: 'normal', ...gridWindow(i) }));
  const fixture = await WindowsFixture.start(descs, { dir });
  try {
    const ids = fixture.handles.map((h) => `window:${h}:0`);
    const offered = velquist.listWindows().length;
    const list = timeRounds(() => velquist.listWindows(), 1);
    const details = timeRounds(() => velquist.getWindows(ids), GEOMETRY_WINDOWS);
    const run = (args) => execFileSync(callsExe, args, { encoding: 'utf8', timeout: 600000 }).trim().split(' ');
    const [, cOffered, cListBest, cListMedian, cListRounds] = run(['--list', String(Math.max(MIN_ROUNDS, list.rounds))]);
    const [, , cBest, cMedian, cRounds] = run(['--details', String(Math.max(MIN_ROUNDS, details.rounds)), ...fixture.handles]);
    const ratio = (a, b) => (a / b).toFixed(2);
    console.log(`window geometry under Wine on real windows (${GEOMETRY_WINDOWS} fixture windows; ${offered} offered, plain C ${cOffered}), microseconds`);
    console.log('                        module best   median  rounds | plain C best   median  rounds | best ratio');
    console.log(`  listWindows per call     ${us(list.best)} ${us(list.median)} ${String(list.rounds).padStart(7)} |` +
                `    ${us(Number(cListBest))} ${us(Number(cListMedian))} ${String(cListRounds).padStart(7)} | ${ratio(list.best, Number(cListBest))}`);
    console.log(`  getWindows per window    ${us(details.best)} ${us(details.median)} ${String(details.rounds).padStart(7)} |` +
                `    ${us(Number(cBest))} ${us(Number(cMedian))} ${String(cRounds).padStart(7)} | ${ratio(details.best, Number(cBest))}`);
    console.log('(plain C: the same platform calls, texts converted to UTF-8, the thread per-monitor aware per call)');
  } finally {
    // Closing 200 windows one by one is slow under Wine without a window manager.
    fixture.child.kill();
    await fixture.exited;
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Runs this script in the Windows node.exe under Wine on a private Xvfb
// display; node.exe writes to a file, which is printed afterwards.
function runUnderWine() {
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'window-info-bench-'));
  const outFile = path.join(outDir, 'out.txt');
  // The Wine processes end before the display goes away.
  const inner = '"$WINE" "$NODE_EXE" bench/window-info.js >"$1" 2>&1 </dev/null; s=$?; "$WINESERVER" -w; exit $s';
  const script = 'source scripts/wine-env.sh && exec flock -o "$WINEPREFIX.lock" ' +
    'scripts/with-xvfb.sh bash -c "$0" window-info-bench "$1"';
  const run = spawnSync('bash', ['-c', script, inner, outFile],
    { cwd: repoRoot, stdio: ['ignore', 'inherit', 'inherit'] });
  process.stdout.write(fs.existsSync(outFile) ? fs.readFileSync(outFile, 'utf8') : '');
  fs.rmSync(outDir, { recursive: true, force: true });
  process.exitCode = run.status === null ? 1 : run.status;
}

if (process.platform === 'win32') {
  benchWindows().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
} else if (process.argv.includes('--wine')) {
  runUnderWine();
} else {
  benchSimulation();
}
