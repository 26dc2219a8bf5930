'use strict';
// The scheduler of npm test (scripts/test-all/): which job starts first, how
// many run at once, what happens after a failure or a hang, and what the end
// of the log shows, on small plans of shell commands; and the Wine runs each
// test file asks for in its opening lines, on a small tree of test files.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { spawnSync } = require('node:child_process');

const { chainLengths, runPlan, UNMEASURED_S } = require('../../scripts/test-all/scheduler.js');
const { summaryLines, timeTable, restartSummary } = require('../../scripts/test-all/report.js');
const { defaultSlots, selected, jobTimeout } = require('../../scripts/test-all/index.js');
const { plan, FULL_BEDS, MONITOR_LAYOUTS, SCALED_DPI } = require('../../scripts/test-all/plan.js');
const { wineRunsOf, HEADER_LINES } = require('../../scripts/test-all/wine-runs.js');

const repoRoot = path.resolve(__dirname, '..', '..');

let work;
before(() => { work = fs.mkdtempSync(path.join(os.tmpdir(), 'test-all-')); });
after(() => { if (work) fs.rmSync(work, { recursive: true, force: true }); });

const sh = (script) => ['sh', '-c', script];
const job = (key, script, needs = []) => ({ key, name: `job ${key}`, command: sh(script), needs });

describe('chainLengths', () => {
  it('is a job\'s own time plus the longest chain of the jobs that need it; unmeasured jobs count as long', () => {
    const jobs = [job('build', ''), job('short', '', ['build']), job('long', '', ['build']), job('alone', ''), job('new', '')];
    const lengths = chainLengths(jobs, { build: 10, short: 5, long: 100, alone: 30 });
    assert.deepEqual(Object.fromEntries(lengths), { build: 110, short: 5, long: 100, alone: 30, new: UNMEASURED_S });
  });

  for (const [what, jobs, message] of [
    ['a need that is not in the plan', [job('a', '', ['missing'])], /a needs missing, which is not in the plan/],
    ['a cycle', [job('a', '', ['b']), job('b', '', ['a'])], /cycle/],
  ]) {
    it(`refuses ${what}`, () => assert.throws(() => chainLengths(jobs), message));
  }
});

describe('runPlan', () => {
  it('starts the ready job with the longest chain first, and never more jobs than slots', async () => {
    const log = path.join(work, 'order.log');
    // Each job notes its start and end; a job runs 0.2 s.
    const step = (key) => job(key, `echo "start ${key}" >> ${log}; sleep 0.2; echo "end ${key}" >> ${log}`);
    const jobs = [step('a'), step('b'), step('c'), step('d'), step('e')];
    const durations = { a: 1, b: 5, c: 3, d: 4, e: 2 };
    const outcomes = await runPlan(jobs, { slots: 2, durations });
    assert.ok([...outcomes.values()].every((o) => o.passed));
    const lines = fs.readFileSync(log, 'utf8').trim().split('\n');
    assert.deepEqual(lines.filter((l) => l.startsWith('start')).map((l) => l.slice(6)), ['b', 'd', 'c', 'e', 'a']);
    let runningNow = 0;
    let most = 0;
    for (const line of lines) {
      runningNow += line.startsWith('start') ? 1 : -1;
      most = Math.max(most, runningNow);
    }
    assert.equal(most, 2);
  });

  it('runs jobs that use up the processors one at a time, with the jobs that use none beside them', async () => {
    const log = path.join(work, 'resources.log');
    const step = (key, uses) => ({ ...job(key, `echo "start ${key}" >> ${log}; sleep 0.3; echo "end ${key}" >> ${log}`), uses });
    const jobs = [step('build-1', { processors: 2 }), step('build-2', { processors: 2 }), step('big', { processors: 8 }),
      step('wine-1'), step('wine-2')];
    await runPlan(jobs, { slots: 4, capacities: { processors: 2 }, durations: { 'build-1': 9, 'build-2': 8, big: 7, 'wine-1': 2, 'wine-2': 1 } });
    const running = new Set();
    for (const line of fs.readFileSync(log, 'utf8').trim().split('\n')) {
      const [what, key] = line.split(' ');
      if (what === 'start') running.add(key); else running.delete(key);
      const heavy = [...running].filter((k) => !k.startsWith('wine'));
      assert.ok(heavy.length <= 1, `one processor-bound job at a time: ${[...running]}`);
    }
    const starts = fs.readFileSync(log, 'utf8').split('\n').filter((l) => l.startsWith('start')).map((l) => l.slice(6));
    assert.deepEqual(starts.slice(0, 3), ['build-1', 'wine-1', 'wine-2'], 'the light jobs fill the slots beside the first build');
    assert.ok(starts.includes('big'), 'a job that asks for more than there is runs alone');
  });

  it('runs a job only after everything it needs has passed; skips what needs a failure and runs the rest', async () => {
    const log = path.join(work, 'needs.log');
    const events = [];
    const jobs = [
      job('setup', `sleep 0.2; echo setup >> ${log}`),
      job('build', `echo build >> ${log}; exit 3`, ['setup']),
      job('test', `echo test >> ${log}`, ['build']),
      job('after-test', `echo after-test >> ${log}`, ['test']),
      job('lint', `echo lint >> ${log}`, ['setup']),
    ];
    const outcomes = await runPlan(jobs, { slots: 4, onEvent: (e) => events.push(e) });
    assert.deepEqual(fs.readFileSync(log, 'utf8').trim().split('\n').sort(), ['build', 'lint', 'setup']);
    assert.equal(fs.readFileSync(log, 'utf8').split('\n')[0], 'setup');
    assert.equal(outcomes.get('build').result.status, 3);
    assert.deepEqual(['test', 'after-test'].map((k) => outcomes.get(k).skipped), [true, true]);
    assert.equal(outcomes.get('lint').passed, true);
    const skipOfTest = events.find((e) => e.type === 'skip' && e.job.key === 'test');
    assert.equal(skipOfTest.because.key, 'build', 'a skip names the job that did not pass');
  });

  it('keeps each job\'s standard output and error together in the order written, apart from other jobs\'', async () => {
    const writer = (key) => job(key, `for i in 1 2 3; do echo "${key} out $i"; echo "${key} err $i" >&2; sleep 0.05; done`);
    const ended = [];
    await runPlan([writer('x'), writer('y')], { slots: 2, onEvent: (e) => { if (e.type === 'end') ended.push(e); } });
    for (const { job: { key }, result } of ended) {
      const expected = [1, 2, 3].flatMap((i) => [`${key} out ${i}`, `${key} err ${i}`]).join('\n');
      assert.equal(result.output, `${expected}\n`);
    }
  });

  it('stops a job that outlives its time, with the processes it started, and goes on', async () => {
    const marker = path.join(work, 'orphan');
    const jobs = [
      { ...job('hangs', `(sleep 2; touch ${marker}) & sleep 30`), timeoutS: 0.5 },
      job('next', 'true', []),
    ];
    const started = Date.now();
    const outcomes = await runPlan(jobs, { slots: 1, durations: { hangs: 10, next: 1 } });
    assert.ok(Date.now() - started < 10000);
    assert.equal(outcomes.get('hangs').passed, false);
    assert.match(outcomes.get('hangs').result.output, /stopped after 0.5 s/);
    assert.equal(outcomes.get('next').passed, true);
    await new Promise((resolve) => setTimeout(resolve, 2500));
    assert.equal(fs.existsSync(marker), false, 'the background process went with the job');
  });
});

describe('a job stopped after its time', () => {
  it('runs once more when it asks for that, and its output keeps both runs', async () => {
    const count = path.join(work, 'runs');
    // Hangs the first time only.
    const script = `echo run >> ${count}; [ "$(wc -l < ${count})" -gt 1 ] || sleep 30; echo done`;
    const jobs = [{ ...job('flaky', script), timeoutS: 0.5, runAgainAfterTimeout: true }];
    const outcomes = await runPlan(jobs, { slots: 1 });
    assert.equal(outcomes.get('flaky').passed, true);
    assert.match(outcomes.get('flaky').result.output, /^test-all: stopped after 0.5 s\ntest-all: stopped after its time; running it once more\ndone\n$/);
  });

  it('fails when it hangs again, and runs no third time', async () => {
    const count = path.join(work, 'runs-twice');
    const jobs = [{ ...job('hangs', `echo run >> ${count}; sleep 30`), timeoutS: 0.5, runAgainAfterTimeout: true }];
    const outcomes = await runPlan(jobs, { slots: 1 });
    assert.equal(outcomes.get('hangs').passed, false);
    assert.equal(fs.readFileSync(count, 'utf8'), 'run\nrun\n');
  });

  it('gets SIGTERM first, so what it prints then reaches its output', async () => {
    const jobs = [{ ...job('holds', 'trap "echo what it held; exit 1" TERM; echo started; sleep 30 & wait'), timeoutS: 0.5 }];
    const outcomes = await runPlan(jobs, { slots: 1 });
    assert.match(outcomes.get('holds').result.output, /^started\nwhat it held\ntest-all: stopped after 0.5 s\n$/);
  });
});

describe('selected', () => {
  it('keeps the matching jobs and, transitively, what they need', () => {
    const jobs = [job('setup', ''), job('build', '', ['setup']), job('wine:a', '', ['build']), job('sim', '', ['setup'])];
    assert.deepEqual(selected(jobs, /^wine:/).map((j) => j.key), ['setup', 'build', 'wine:a']);
  });
});

describe('jobTimeout', () => {
  for (const [key, expected, timeout] of [
    ['wine:10:24:96:tests/wine/a.test.js', 20, 300],
    ['wine:8:20:96:tests/wine/a.test.js', 134, 670],
    ['wine:8:20:96:tests/wine/a.test.js', 1000, 1800],
    ['wine:8:20:96:tests/wine/new.test.js', undefined, 1800],
    ['setup:wine-10-root', 45, 1800],
  ]) {
    it(`stops ${key} measured at ${expected ?? 'nothing'} s after ${timeout} s`, () => {
      assert.equal(jobTimeout({ key }, expected), timeout);
    });
  }
});

describe('defaultSlots', () => {
  const GiB = 1 << 30;
  for (const [cores, memory, expected] of [
    [2, 24 * GiB, 5],
    [15, 24 * GiB, 22],
    [15, 64 * GiB, 31],
    [2, 3 * GiB, 2],
  ]) {
    it(`${cores} processors and ${memory / GiB} GiB free: ${expected} jobs at once`, () => {
      assert.equal(defaultSlots(cores, memory), expected);
    });
  }
});

describe('the end of the log', () => {
  it('takes node:test\'s, CTest\'s and libFuzzer\'s own summary lines and nothing else', () => {
    const output = [
      'ok 1 - something', '# Subtest: x', '# tests 12', '# suites 3', '# pass 11', '# fail 1', '# cancelled 0',
      '# skipped 0', '# todo 0', '# duration_ms 1234.5', '    # pass in a nested comment',
      '100% tests passed, 0 tests failed out of 42', 'Total Test time (real) =   1.23 sec',
      'Done 123456 runs in 31 second(s)', 'random text',
    ].join('\n');
    assert.deepEqual(summaryLines(output), [
      '# tests 12', '# suites 3', '# pass 11', '# fail 1', '# cancelled 0', '# skipped 0', '# todo 0', '# duration_ms 1234.5',
      '100% tests passed, 0 tests failed out of 42', 'Total Test time (real) =   1.23 sec', 'Done 123456 runs in 31 second(s)',
    ]);
  });

  it('tables every job in plan order with its time, FAILED, or not run', () => {
    const jobs = [job('a', ''), job('b', ''), job('c', '')];
    const outcomes = new Map([
      ['a', { passed: true, skipped: false, result: { seconds: 12.4 } }],
      ['b', { passed: false, skipped: false, result: { seconds: 3 } }],
      ['c', { passed: false, skipped: true }],
    ]);
    assert.equal(timeTable(jobs, outcomes), [
      '   time  step', '   12 s  job a', '    3 s  job b  FAILED', 'not run  job c',
    ].join('\n'));
  });

  it('counts the node.exe starts that wine-node.sh made again, of each kind, and names their jobs', () => {
    const restarted = (status) => `wine-node: node.exe ended with status ${status} before writing anything; starting it once more`;
    const serverFailed = 'wine-node: the wineserver ended on its own assertion (add_queue_hook_count: Assertion); starting node.exe once more';
    const ran = (output, passed = true) => ({ passed, skipped: false, result: { seconds: 1, output } });
    const jobs = ['a', 'b', 'c', 'd', 'e'].map((key) => job(key, ''));
    const runAgain = 'test-all: stopped after its time; running it once more';
    const lines = (atStart, afterServer, again = '0') =>
      `node.exe restarted at its start: ${atStart}\n=== node.exe restarted after its wineserver failed: ${afterServer}`
      + `\n=== Wine test files stopped after their time and run once more: ${again}`;
    const cases = [
      // [what, outcomes by job, expected lines]
      ['none', { a: ran('ok 1 - x\n# pass 1\n') }, lines('0', '0')],
      ['one job once, one twice (a run of several files), one that failed after it', {
        a: ran(`wine-node: node.exe --test x (DISPLAY=:5)\n${restarted(3)}\nok 1 - x\n`),
        b: ran('ok 1 - y\n'),
        c: ran(`${restarted(1)}\r\n${restarted(5)}\r\nok 1 - z\r\n`),
        d: ran(`${restarted(53)}\nnot ok 1 - w\n`, false),
        e: { passed: false, skipped: true },
      }, lines('4 (jobs: job a; job c (2); job d)', '0')],
      ['a wineserver that failed, counted apart', {
        a: ran(`${serverFailed}\nok 1 - x\n`),
        b: ran(`${restarted(1)}\n${serverFailed}\nok 1 - y\n`),
      }, lines('1 (jobs: job b)', '2 (jobs: job a; job b)')],
      ['a file run again after it hung', {
        a: ran(`ok 1 - x\ntest-all: stopped after 300 s\n${runAgain}\nok 1 - x\n`),
      }, lines('0', '0', '1 (jobs: job a)')],
      ['not the line quoted inside another, nor another wine-node line', {
        a: ran(`# diagnostic: ${restarted(3)}\n# ${serverFailed}\nwine-node: timed out after 1800 s\n`),
      }, lines('0', '0')],
    ];
    for (const [what, byKey, expected] of cases) {
      assert.equal(restartSummary(jobs, new Map(Object.entries(byKey))), expected, what);
    }
  });
});

describe('the Wine runs a test file asks for', () => {
  const header = (line, at = 1) => ["'use strict';", ...Array(at - 1).fill('// about the file'), line, "const x = require('y');"].join('\n');
  for (const [what, text, expected] of [
    ['no line: the one run', header('// about the file'), []],
    ['one word', header('// wine-runs: scaled'), ['scaled']],
    ['words apart by spaces or commas', header('// wine-runs: scaled, monitors'), ['scaled', 'monitors']],
    ['monitors-only', header('//wine-runs:monitors-only'), ['monitors-only']],
    ['Windows line ends', header('// wine-runs: monitors').replace(/\n/g, '\r\n'), ['monitors']],
    ['the last line of the opening lines', header('// wine-runs: scaled', HEADER_LINES - 1), ['scaled']],
    ['a line past the opening lines is not read', header('// wine-runs: scaled', HEADER_LINES), []],
    ['a line that only mentions it', header('// see wine-runs: scaled'), []],
  ]) {
    it(`${what}: ${expected.join(' ') || 'nothing more'}`, () => assert.deepEqual([...wineRunsOf(text)], expected));
  }
  for (const [what, text, message] of [
    ['an unknown word', header('// wine-runs: scaled monitor'), /a.test.js: wine-runs: unknown word "monitor"/],
    ['no words', header('// wine-runs:'), /a.test.js: wine-runs: no words/],
    ['two lines', `${header('// wine-runs: scaled')}\n// wine-runs: monitors`.replace("const x = require('y');\n", ''), /a.test.js: more than one wine-runs line/],
  ]) {
    it(`refuses ${what}, naming the file`, () => assert.throws(() => wineRunsOf(text, 'a.test.js'), message));
  }

  // A tree of test files with the plan's script beside them.
  let tree;
  const FILES = {
    'tests/wine/a/plain.test.js': '',
    'tests/wine/a/scaled.test.js': '// wine-runs: scaled',
    'tests/wine/b/both.test.js': '// wine-runs: monitors scaled',
    'tests/wine/b/several.test.js': '// wine-runs: monitors-only',
    'tests/wine/smoke/smoke.test.js': '',
  };
  before(() => {
    tree = path.join(work, 'tree');
    for (const [file, line] of Object.entries(FILES)) {
      fs.mkdirSync(path.dirname(path.join(tree, file)), { recursive: true });
      fs.writeFileSync(path.join(tree, file), header(line));
    }
    fs.mkdirSync(path.join(tree, 'tests', 'sim'));
    fs.mkdirSync(path.join(tree, 'scripts'));
    fs.symlinkSync(path.join(repoRoot, 'scripts', 'test-files.sh'), path.join(tree, 'scripts', 'test-files.sh'));
  });

  it('npm test\'s plan: each file at 96 DPI on one monitor, at 144 DPI and on each layout of three as it asks, on both beds', () => {
    const wineRuns = plan(tree).filter((j) => j.group === 'wine' && j.env.NODE_WIN_VERSION === FULL_BEDS[0].node)
      .map((j) => `${j.env.WINE_DPI} ${j.env.WINE_MONITORS ? MONITOR_LAYOUTS.find((l) => l.monitors === j.env.WINE_MONITORS).key : 'one'} ${j.command[1]}`);
    const onLayouts = (file) => MONITOR_LAYOUTS.map((l) => `96 ${l.key} ${file}`);
    assert.deepEqual(wineRuns.sort(), [
      '96 one tests/wine/a/plain.test.js', '96 one tests/wine/a/scaled.test.js', `${SCALED_DPI} one tests/wine/a/scaled.test.js`,
      '96 one tests/wine/b/both.test.js', `${SCALED_DPI} one tests/wine/b/both.test.js`, ...onLayouts('tests/wine/b/both.test.js'),
      ...onLayouts('tests/wine/b/several.test.js'), '96 one tests/wine/smoke/smoke.test.js',
    ].sort());
    for (const { bed, node } of FULL_BEDS) {
      assert.equal(plan(tree).filter((j) => j.group === 'wine' && j.env.WINE_BED === bed && j.env.NODE_WIN_VERSION === node).length, wineRuns.length);
    }
  });

  it('run-wine-tests.sh\'s choice: the files that need several monitors, as the plan reads them', () => {
    const files = Object.keys(FILES).map((file) => path.join(tree, file));
    const run = spawnSync('node', [path.join(repoRoot, 'scripts', 'test-all', 'wine-runs.js'), 'monitors-only', ...files], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(run.stdout.split('\n').filter(Boolean), [path.join(tree, 'tests/wine/b/several.test.js')]);
  });

  it('every Wine test file of the repository has a header the plan reads', () => {
    assert.doesNotThrow(() => plan(repoRoot));
  });
});
