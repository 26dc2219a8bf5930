'use strict';
// What `npm test` runs, as jobs with what each needs: the set-up parts, the
// four builds, the Linux suites, and every Wine test file on every bed,
// scale, node.exe and monitor layout it runs on, each file a job of its own
// (wine-node.sh gives each run its own display, prefix copy, wineserver and
// input).

const { execFileSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { wineRuns } = require('./wine-runs.js');

// The beds with the node.exe each runs every Wine suite with, and the scales.
const FULL_BEDS = [
  { bed: '8', node: '20' },
  { bed: '10', node: '24' },
];
// The scale of the runs of the files that ask for it (wine-runs.js: scaled).
const SCALED_DPI = '144';
// The smoke suite on the other node.exe versions (18.0.0: the packages'
// stated minimum).
const SMOKE_RUNS = [
  { bed: '10', node: '26' },
  { bed: '10', node: '22' },
  { bed: '8', node: '18.0.0' },
];
const SMOKE_SUITE = 'tests/wine/smoke';
// Layouts of three monitors (X root coordinates, the primary first; see
// scripts/with-monitors.sh): the files that ask for them (wine-runs.js:
// monitors, monitors-only) run on each on both beds.
const MONITOR_LAYOUTS = [
  { name: '3 monitors, one left of the primary', key: 'left', monitors: '1280x800+1024+0 1024x768+0+0 1600x900+2304+0' },
  { name: '3 monitors, one above the primary', key: 'above', monitors: '1280x800+0+768 1024x768+128+0 1600x900+1280+668' },
];
// The tests of the scripts themselves, which run without a build.
const SCRIPTS_TESTS = 'tests/scripts';

// Batch work that only needs the processor runs below the Wine runs, whose
// tests wait on real time (a 100 ms tick, a click after a move).
const BATCH_NICE = 10;
// What a job keeps busy of the `processors` resource, whose capacity is the
// run's processors: a build (make -j <processors>) all of them, a
// simulation run two (two files at once), the fuzzer one. Jobs that mostly
// wait (the Wine runs, downloads) name none.
const ALL_PROCESSORS = os.availableParallelism();

function testFiles(repoRoot, ...args) {
  return execFileSync(path.join(repoRoot, 'scripts', 'test-files.sh'), args, { cwd: repoRoot, encoding: 'utf8' })
    .split('\n').filter(Boolean);
}

const nodeWinKey = (version) => `setup:node-win:${version}`;
const prefixKey = (bed, dpi) => `setup:prefix:${bed}:${dpi}`;

function wineJob(bed, node, dpi, file, layout) {
  return {
    key: `wine:${bed}:${node}:${dpi}:${layout ? `${layout.key}:` : ''}${file}`,
    name: `Wine ${bed}, node.exe ${node}, ${dpi} DPI${layout ? `, ${layout.name}` : ''}: ${file}`,
    group: 'wine',
    command: ['scripts/run-wine-tests.sh', file],
    env: { WINE_BED: bed, NODE_WIN_VERSION: node, WINE_DPI: dpi, ...(layout ? { WINE_MONITORS: layout.monitors } : {}) },
    needs: ['build:win', nodeWinKey(node), prefixKey(bed, dpi)],
  };
}

function plan(repoRoot) {
  const jobs = [];
  const add = (job) => { jobs.push(job); return job.key; };

  // Set-up. The check comes first; the rest waits for the Debian packages
  // only where it uses them.
  const check = add({ key: 'setup:check', name: 'setup: Node 20 and npm 10 or later', command: ['scripts/setup.sh', 'check'] });
  const system = add({ key: 'setup:system', name: 'setup: Debian packages', command: ['scripts/setup.sh', 'system'], needs: [check] });
  const npm = add({ key: 'setup:npm', name: 'setup: npm packages (npm ci)', command: ['scripts/setup.sh', 'npm'], needs: [check] });
  const nodeVersions = [...new Set([...FULL_BEDS, ...SMOKE_RUNS].map((run) => run.node))];
  for (const version of nodeVersions) {
    add({ key: nodeWinKey(version), name: `setup: node.exe ${version}`, command: ['scripts/setup.sh', 'node-win', version], needs: [check] });
  }
  const root = add({ key: 'setup:wine10-root', name: 'setup: Debian 13 root with Wine 10', command: ['scripts/setup.sh', 'wine10-root'], needs: [system] });
  for (const bed of ['8', '10']) {
    for (const dpi of ['96', SCALED_DPI]) {
      add({
        key: prefixKey(bed, dpi),
        name: `setup: Wine ${bed} prefix at ${dpi} DPI`,
        command: ['scripts/setup.sh', 'prefix', bed, dpi],
        needs: bed === '10' ? [system, root] : [system],
      });
    }
  }

  // Builds.
  const build = (key, name, ...flags) => add({
    key, name, group: 'build', command: ['scripts/build-sim.sh', ...flags], needs: [system, npm], nice: BATCH_NICE,
    uses: { processors: ALL_PROCESSORS },
  });
  const sim = build('build:sim', 'build: simulation');
  const asan = build('build:asan', 'build: simulation with sanitizers', '--asan');
  const tsan = build('build:tsan', 'build: simulation with ThreadSanitizer', '--tsan');
  const win = add({
    key: 'build:win', name: 'build: Windows', group: 'build', command: ['scripts/build-win.sh'], needs: [system, npm], nice: BATCH_NICE,
    uses: { processors: ALL_PROCESSORS },
  });

  // Linux suites.
  add({ key: 'lint', name: 'lint: ESLint, ShellCheck and clang-format (scripts/lint.sh)', command: ['scripts/lint.sh'], needs: [system, npm] });
  add({
    key: 'types', name: 'declarations (tsc --noEmit --strict)', needs: [npm],
    command: ['sh', '-c', 'node_modules/.bin/tsc --noEmit --strict -p tests/types && node_modules/.bin/tsc --noEmit --strict -p tests/types/disposable'],
  });
  add({ key: 'ctest:sim', name: 'native tests (ctest)', command: ['ctest', '--test-dir', 'build/sim', '--output-on-failure'], needs: [sim] });
  add({ key: 'ctest:asan', name: 'native tests with sanitizers (ctest)', command: ['ctest', '--test-dir', 'build/sim-asan', '--output-on-failure'], needs: [asan] });
  const twoFiles = { processors: 2 };
  // The scripts' own tests need no build: a job of their own, soon after the set-up.
  add({
    key: 'harness:scripts', name: 'harness: the test scripts\' own tests (tests/scripts)',
    command: ['scripts/run-sim-tests.sh', SCRIPTS_TESTS], needs: [system, npm], uses: twoFiles,
  });
  const simFiles = testFiles(repoRoot, 'tests/sim');
  add({ key: 'sim', name: 'simulation tests', command: ['scripts/run-sim-tests.sh', ...simFiles], needs: [sim], uses: twoFiles });
  add({ key: 'sim:asan', name: 'simulation tests with sanitizers', command: ['scripts/run-sim-tests.sh', '--asan', ...simFiles], needs: [asan], uses: twoFiles });
  add({ key: 'sim:tsan', name: 'simulation tests with ThreadSanitizer (tests/tsan/suites.txt)', command: ['scripts/run-tsan-tests.sh'], needs: [tsan], uses: twoFiles });
  add({
    key: 'fuzz', name: 'fuzzing capture-source resolution (30 s)', command: ['scripts/fuzz.sh', '30'], needs: [system, npm], nice: BATCH_NICE,
    uses: { processors: 1 },
  });

  // The packages as an application installs them. The README examples and
  // the reproducible build do not depend on the bed: they run once.
  const onBed8 = [win, npm, nodeWinKey('20'), prefixKey('8', '96')];
  const packages = (key, name, file, needs, env = {}, nice, uses) => add({
    key, name, group: 'packages', command: ['node', '--test', '--test-reporter=./tests/reporter.js', file], needs, env, nice, uses,
  });
  packages('packages:8', 'packages: packed, installed into an application, loaded by name (Linux; Wine 8, node.exe 20)',
    'tests/packages/packages.test.js', onBed8, { WINE_BED: '8', NODE_WIN_VERSION: '20' });
  packages('packages:readme', 'packages: every README example (Linux; Wine 8, node.exe 20)',
    'tests/packages/readme-examples.test.js', onBed8, { WINE_BED: '8', NODE_WIN_VERSION: '20' });
  packages('packages:reproducible', 'packages: the Windows modules rebuilt from two other checkout paths',
    'tests/packages/reproducible.test.js', [win, npm], {}, BATCH_NICE, { processors: ALL_PROCESSORS });
  packages('packages:10', 'packages under Wine 10, node.exe 24 (packages.test.js)',
    'tests/packages/packages.test.js', [win, npm, nodeWinKey('24'), prefixKey('10', '96')], { WINE_BED: '10', NODE_WIN_VERSION: '24' });

  // The Windows build's own suites, a job per file and run it asks for.
  const wineFiles = testFiles(repoRoot, 'tests/wine').map((file) => ({ file, runs: wineRuns(path.join(repoRoot, file)) }));
  const onOneMonitor = wineFiles.filter(({ runs }) => !runs.has('monitors-only')).map(({ file }) => file);
  const scaledFiles = wineFiles.filter(({ runs }) => runs.has('scaled')).map(({ file }) => file);
  const monitorFiles = wineFiles.filter(({ runs }) => runs.has('monitors') || runs.has('monitors-only')).map(({ file }) => file);
  for (const { bed, node } of FULL_BEDS) {
    for (const file of onOneMonitor) add(wineJob(bed, node, '96', file));
    for (const file of scaledFiles) add(wineJob(bed, node, SCALED_DPI, file));
    for (const layout of MONITOR_LAYOUTS) {
      for (const file of monitorFiles) add(wineJob(bed, node, '96', file, layout));
    }
  }
  for (const { bed, node } of SMOKE_RUNS) {
    for (const file of testFiles(repoRoot, SMOKE_SUITE)) add(wineJob(bed, node, '96', file));
  }
  return jobs;
}

module.exports = { plan, ALL_PROCESSORS, FULL_BEDS, SCALED_DPI, SMOKE_RUNS, MONITOR_LAYOUTS };
