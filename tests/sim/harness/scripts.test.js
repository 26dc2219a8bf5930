'use strict';
// The test scripts' own decisions, on small fixtures: which files a folder
// stands for (every runner gets file lists), which scale a prefix that the
// caller names has (it is never re-scaled), a free X display for runs
// that start at once, and a node.exe that ends at its start started again.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { restartCount, SERVER_RESTART_LINE } = require('../../../scripts/test-all/report.js');

const repoRoot = path.resolve(__dirname, '..', '..', '..');
const script = (name) => path.join(repoRoot, 'scripts', name);

let work;
before(() => { work = fs.mkdtempSync(path.join(os.tmpdir(), 'harness-scripts-')); });
after(() => { if (work) fs.rmSync(work, { recursive: true, force: true }); });

function write(file, text = '') {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

describe('test-files.sh', () => {
  it('expands a folder to the files node takes for tests, sorted, outside node_modules; keeps files as given', () => {
    const dir = path.join(work, 'suite');
    const tests = ['a.test.js', 'b/c.test.mjs', 'b/d-test.cjs', 'b/e_test.js', 'test.js', 'test-f.js'];
    const others = ['helper.js', 'b/support/fixture.js', 'node_modules/x/y.test.js', 'atest.js', 'g.test.json'];
    for (const file of [...tests, ...others]) write(path.join(dir, file));
    const run = spawnSync(script('test-files.sh'), [dir, path.join(dir, 'helper.js')], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(run.stdout.split('\n').filter(Boolean),
      [...tests.map((file) => path.join(dir, file)).sort(), path.join(dir, 'helper.js')]);
  });

  it('fails for a path that does not exist, so that a renamed folder cannot drop out', () => {
    const run = spawnSync(script('test-files.sh'), [path.join(work, 'missing')], { encoding: 'utf8' });
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, /no such file or folder/);
  });
});

describe('wine-env.sh with a prefix that the caller names', () => {
  // A prepared prefix whose registry says 144 DPI. WINE is a program that
  // fails, so any Wine call (preparing or re-scaling) fails the source.
  function prefixAt(dpi, bed = '8') {
    const prefix = path.join(work, `prefix-${dpi}-${bed}`);
    const desktop = dpi === undefined ? '' : `"LogPixels"=dword:${dpi.toString(16).padStart(8, '0')}\n`;
    write(path.join(prefix, 'user.reg'),
      'WINE REGISTRY Version 2\n\n[Control Panel\\\\Colors] 1700000000\n"LogPixels"=dword:00000078\n\n'
      + `[Control Panel\\\\Desktop] 1700000000\n"ActiveWndTrkTimeout"=dword:00000000\n${desktop}\n`);
    write(path.join(prefix, '.prepared-6'));
    write(path.join(prefix, '.wine-bed'), `${bed}\n`);
    return prefix;
  }
  function source(env) {
    return spawnSync('bash', ['-c', 'source scripts/wine-env.sh && echo "dpi=$WINE_DPI prefix=$WINEPREFIX"'], {
      cwd: repoRoot,
      encoding: 'utf8',
      env: { ...process.env, WINE: '/bin/false', WINESERVER: '/bin/false', NODE_EXE: '/nonexistent/node.exe', ...env },
    });
  }

  const cases = [
    // [what, prefix LogPixels, WINE_DPI, expected scale or error]
    ['takes the scale from the registry', 144, undefined, 144],
    ['accepts a WINE_DPI that agrees', 144, '144', 144],
    ['reads 96 where the registry names none', undefined, undefined, 96],
    ['refuses a WINE_DPI that disagrees instead of re-scaling', 144, '96', /runs at 144 DPI, not WINE_DPI=96/],
  ];
  for (const [what, logPixels, wineDpi, expected] of cases) {
    it(what, () => {
      const prefix = prefixAt(logPixels);
      const registry = fs.readFileSync(path.join(prefix, 'user.reg'), 'utf8');
      const run = source({ WINEPREFIX: prefix, WINE_DPI: wineDpi, WINE_BED: '8' });
      if (typeof expected === 'number') {
        assert.equal(run.status, 0, run.stderr);
        assert.equal(run.stdout.trim(), `dpi=${expected} prefix=${prefix}`);
      } else {
        assert.notEqual(run.status, 0);
        assert.match(run.stderr, expected);
      }
      assert.equal(fs.readFileSync(path.join(prefix, 'user.reg'), 'utf8'), registry, 'the registry is untouched');
    });
  }

  it('refuses a prefix of the other bed', () => {
    const run = source({ WINEPREFIX: prefixAt(96, '10'), WINE_BED: '8' });
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, /belongs to the Wine 10 bed, not WINE_BED=8/);
  });
});

describe('with-xvfb.sh', () => {
  it('gives runs that start at once displays of their own, each served while the command runs', async () => {
    const runs = Array.from({ length: 3 }, () => new Promise((resolve) => {
      const child = spawn(script('with-xvfb.sh'), ['sh', '-c', 'echo "$DISPLAY"; xdotool getdisplaygeometry'],
        { stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      let err = '';
      child.stdout.on('data', (d) => { out += d; });
      child.stderr.on('data', (d) => { err += d; });
      child.on('close', (status) => resolve({ status, out, err }));
    }));
    const results = await Promise.all(runs);
    for (const r of results) {
      assert.equal(r.status, 0, r.err);
      assert.match(r.out, /^:\d+\n1280 800\n$/);
    }
    const displays = results.map((r) => r.out.split('\n')[0]);
    assert.equal(new Set(displays).size, displays.length, `distinct displays: ${displays}`);
  });
});

describe('wine-node.sh when node.exe ends at its start', () => {
  // A stand-in for Wine: its n-th start does the n-th step of FAKE_STEPS
  // ("silent:3" ends with status 3 having written nothing, "print:0" writes a
  // line and ends with 0, "error:1" writes to standard error and ends with 1,
  // "server:0" writes the wineserver's failed assertion to standard error and
  // waits, as every Wine process then does).
  function fakeWine(dir) {
    const wine = path.join(dir, 'wine');
    write(wine, `#!/bin/sh
n=$(( $(cat "$FAKE_COUNT" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$FAKE_COUNT"
step=$(echo "$FAKE_STEPS" | cut -d' ' -f"$n")
status=\${step#*:}
case "$step" in
  print:*) echo "node.exe start $n" ;;
  error:*) echo "node.exe start $n failed" >&2 ;;
  server:*)
    echo "wineserver64: server/queue.c:702: add_queue_hook_count: Assertion \\\`thread->queue->shared->hooks_count[index] >= 0' failed." >&2
    exec sleep 600 ;;
esac
exit "$status"
`);
    fs.chmodSync(wine, 0o755);
    return wine;
  }
  function run(steps) {
    const dir = fs.mkdtempSync(path.join(work, 'wine-node-'));
    const prefix = path.join(dir, 'prefix');
    write(path.join(prefix, 'user.reg'), 'WINE REGISTRY Version 2\n');
    write(path.join(prefix, '.prepared-6'));
    write(path.join(prefix, '.wine-bed'), '8\n');
    const count = path.join(dir, 'count');
    const result = spawnSync(script('wine-node.sh'), ['script.js'], {
      encoding: 'utf8',
      env: {
        ...process.env, WINE_BED: '8', WINEPREFIX: prefix, WINE: fakeWine(dir), WINESERVER: '/bin/true',
        NODE_EXE: 'C:\\node.exe', WINE_MONITORS: '', FAKE_STEPS: steps, FAKE_COUNT: count,
      },
    });
    return { ...result, starts: Number(fs.readFileSync(count, 'utf8')) };
  }

  const cases = [
    // [what, steps, starts, exit status, restarts the summary counts (at the
    // start, after the wineserver failed)]
    ['is started once more, and the second run counts', 'silent:3 print:0', 2, 0, [1, 0]],
    ['only once more: the second silent end is the result', 'silent:3 silent:4 print:0', 2, 4, [1, 0]],
    ['a run that wrote something is not started again', 'error:1 print:0', 1, 1, [0, 0]],
    ['a run that passed is not started again', 'print:0 print:0', 1, 0, [0, 0]],
    ['a run whose wineserver failed is stopped and started once more', 'server:0 print:0', 2, 0, [0, 1]],
    ['only once more: the second failed wineserver is the result', 'server:0 server:0 print:0', 2, 143, [0, 1]],
  ];
  for (const [what, steps, starts, status, [restarts, serverRestarts]] of cases) {
    it(what, () => {
      const result = run(steps);
      assert.equal(result.starts, starts, result.stderr);
      assert.equal(result.status, status, result.stderr);
      const output = `${result.stdout}${result.stderr}`;
      assert.equal(restartCount(output), restarts, result.stderr);
      assert.equal(restartCount(output, SERVER_RESTART_LINE), serverRestarts, result.stderr);
      if (steps.split(' ')[starts - 1].startsWith('print')) assert.match(result.stdout, new RegExp(`^node.exe start ${starts}$`, 'm'));
    });
  }
});
