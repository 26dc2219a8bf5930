'use strict';
// tests/reporter.js, the reporter of every suite: tintaro's progress lines
// leave a test file's output, everything else stays, and the report still
// ends with the runner's own summary.

const { it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const repoRoot = path.resolve(__dirname, '..', '..');

it('drops the progress lines, keeps the other lines in order, and ends with the summary', () => {
  // A runner of its own, not a test file of this run.
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  const run = spawnSync(process.execPath,
    ['--test', '--test-reporter=./tests/reporter.js', path.join(__dirname, 'fixtures', 'prints-progress.js')],
    { cwd: repoRoot, env, encoding: 'utf8', timeout: 60000 });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  const lines = run.stdout.split('\n').filter((line) => line !== '');
  const printed = lines.filter((line) => line.startsWith('# ') && !/^# (Subtest|tests|suites|pass|fail|cancelled|skipped|todo|duration_ms)\b/.test(line));
  assert.deepEqual(printed, [
    '# kept line 1', '# kept line 2', '# StartTintaroX is not a progress line', '# no line end at the end',
  ]);
  assert.deepEqual(lines.slice(-8).map((line) => line.split(' ').slice(0, 2).join(' ')),
    ['# tests', '# suites', '# pass', '# fail', '# cancelled', '# skipped', '# todo', '# duration_ms']);
  assert.equal(lines.at(-6), '# pass 1');
});
