'use strict';
// Exhausted memory and leaks: a failed allocation at any point ends the call
// with an exception and releases what was made; under AddressSanitizer no
// block of the module outlives the calls.

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { sim, windowOf, list, repoRoot } = require('./support/load.js');
const { simModulePath } = require('../../modules.js');

beforeEach(() => sim.reset());

describe('a failing malloc at each allocation of a call', () => {
  it('throws "out of memory", closes process handles, and the next call succeeds', () => {
    const a = windowOf(100, '\\Device\\HarddiskVolume3\\Apps\\a.exe', { rect: { left: 1, top: 2, right: 3, bottom: 4 } });
    const b = windowOf(200, '\\Device\\HarddiskVolume3\\Apps\\b.exe');
    const ids = [`w:${a}:0`, `w:${b}:1`];
    const expected = list(ids);
    const before = sim.counts();

    let failingPoints = 0;
    for (let skip = 0; ; skip++) {
      assert.ok(skip < 1000, 'the call keeps failing');
      sim.failAllocations({ kind: 'malloc', count: 1, skip });
      let result;
      try {
        result = list(ids);
      } catch (error) {
        assert.equal(error.message, 'out of memory', `allocation ${skip}`);
        assert.deepEqual(sim.counts(), before, `allocation ${skip}`);
        sim.failAllocations({ kind: 'malloc', count: 0 });
        assert.deepEqual(list(ids), expected, `the call after allocation ${skip} failed`);
        failingPoints += 1;
        continue;
      }
      assert.deepEqual(result, expected);
      break;
    }
    // At least the record and its three texts, for each of the two ids.
    assert.ok(failingPoints >= 8, `only ${failingPoints} allocations failed`);
  });
});

const asanBuild = path.join(repoRoot, 'build', 'sim-asan');

// A missing sanitizer build fails this check rather than skipping it, so that
// a run without it cannot pass as a run with it.
describe('leaks, under AddressSanitizer (build/sim-asan: scripts/build-sim.sh --asan)', () => {
  it('no block allocated by the module is left after errors, failed allocations and normal calls', () => {
    assert.ok(fs.existsSync(simModulePath('velquist', asanBuild)),
      `${asanBuild}/velquist.node is missing: build it with scripts/build-sim.sh --asan`);
    const libasan = execFileSync('gcc', ['-print-file-name=libasan.so'], { encoding: 'utf8' }).trim();
    assert.ok(path.isAbsolute(libasan) && fs.existsSync(libasan), `gcc knows no libasan.so (${libasan})`);
    const run = spawnSync(process.execPath, [path.join(__dirname, 'support', 'leak-child.js')], {
      encoding: 'utf8',
      timeout: 240000,
      env: {
        ...process.env,
        LD_PRELOAD: libasan,
        SIM_BUILD_DIR: asanBuild,
        ASAN_OPTIONS: 'detect_leaks=1:exitcode=0:abort_on_error=0',
      },
    });
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stdout, /^done \d+$/m);
    const reports = run.stderr.split(/\n(?=(?:Direct|Indirect) leak of )/).slice(1);
    // node keeps the module descriptor it was given at registration; seeing it
    // shows that leaks are detected and traced into the module.
    assert.ok(reports.some((r) => /napi_module_register/.test(r) && /_register_systemRecord/.test(r)),
      `LeakSanitizer did not report as expected:\n${run.stderr.slice(0, 4000)}`);
    const ours = reports.filter((r) => !/napi_module_register/.test(r) &&
      (/__wrap_malloc/.test(r) || /window-info[\\/]source[\\/][\w-]+\.cpp|velquist\.node/.test(r)));
    assert.deepEqual(ours, []);
  });
});
