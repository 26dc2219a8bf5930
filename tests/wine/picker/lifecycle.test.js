'use strict';
// wine-runs: monitors
// The Windows build under Wine: a pick ends with the environment that started
// it (process.exit(), a fatal exception, a worker that is terminated, exits or
// throws), and six workers starting picks together start exactly one. Each
// scenario runs in a child node.exe (support/lifecycle-child.js).

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');

const input = require('../../support/input.js');
const { ColorFixture } = require('../../support/color-fixture.js');
const { waitFor, withTimeout } = require('../../support/waits.js');
const { moveTo, maskUnder, maskGone } = require('../../support/picking.js');
const { windowsModulePath } = require('../../modules.js');

const tintaroPath = windowsModulePath('tintaro');

const childScript = path.join(__dirname, 'support', 'lifecycle-child.js');
// Every line the module writes (the parameter index aside).
const MODULE_LINE = /^(StartTintaro (Init|called|not busy|before parsing params|create worker|return worker|parsing a param \d+)|Tintaro::Execute( finished)?)$/;
// A child that has not exited by then hangs: the test fails.
const EXIT_TIMEOUT_MS = 60000;

let fixture;
before(async () => {
  fixture = await ColorFixture.start([{ left: 300, top: 200, width: 200, height: 150, color: '336699' }]);
  await moveTo(input, fixture, fixture.windows[0].centre.x, fixture.windows[0].centre.y);
});
after(async () => {
  if (fixture) await fixture.close();
});

function startChild(...args) {
  const child = spawn(process.execPath, [childScript, tintaroPath, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
  const run = { child, stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8').on('data', (d) => { run.stdout += d; });
  child.stderr.setEncoding('utf8').on('data', (d) => { run.stderr += d; });
  run.exited = new Promise((resolve) => child.once('close', (status) => resolve(status)));
  run.said = (line, timeout = 60000) => waitFor(() => run.stderr.split(/\r?\n/).includes(line),
    { timeout, what: `"${line}" from the child: ${run.stderr}` });
  run.exit = () => withTimeout(run.exited, EXIT_TIMEOUT_MS, 'the child to exit');
  return run;
}

function linesOf(text) {
  return text.split(/\r?\n/).filter((l) => l !== '');
}

describe('the process ends during a pick', () => {
  const cases = [
    ['process.exit() on the main thread', 'exit', 7],
    ['a fatal uncaught exception', 'fatal', 1],
    ['process.exit() while a worker picks', 'exit-while-worker', 5],
  ];
  for (const [name, scenario, status] of cases) {
    it(`${name}: the process exits with its status and the mask goes`, async (t) => {
      const run = startChild(scenario);
      try {
        await run.said('ending');
        const ending = Date.now();
        assert.equal(await run.exit(), status, run.stderr);
        t.diagnostic(`exited ${Date.now() - ending} ms after the ending call`);
      } finally {
        if (run.child.exitCode === null) run.child.kill();
      }
      assert.ok(!linesOf(run.stderr).includes('done'), 'no completion callback');
      if (scenario === 'fatal') assert.match(run.stderr, /fatal from the script/);
      await maskGone(fixture);
    });
  }
});

describe('a worker ends during its pick', () => {
  for (const how of ['terminate', 'exit', 'throw']) {
    it(`worker ${how}: no crash, the mask goes, and a new pick starts and ends with a click`, async (t) => {
      const run = startChild(`worker-${how}`);
      try {
        await run.said('worker exited, completion seen false');
        t.diagnostic(linesOf(run.stderr).find((l) => l.startsWith('the worker ended')));
        await maskGone(fixture);
        run.child.stdin.write('next\n');
        await run.said('next started true');
        const pos = await fixture.cursor();
        await maskUnder(fixture, pos.x, pos.y);
        await input.click(1);
        await run.said('next done true');
        assert.equal(await run.exit(), 0, run.stderr);
      } finally {
        if (run.child.exitCode === null) run.child.kill();
      }
      if (how === 'throw') assert.match(run.stderr, /worker error fatal in the worker/);
    });
  }
});

describe('six workers racing', () => {
  it('start exactly one pick each time they are released together', async () => {
    const ROUNDS = 5;
    const run = startChild('race', String(ROUNDS));
    try {
      await run.said('race over', 300000);
      assert.equal(await run.exit(), 0, run.stderr);
    } finally {
      if (run.child.exitCode === null) run.child.kill();
    }
    assert.deepEqual(linesOf(run.stderr).filter((l) => l.startsWith('started ')), Array(ROUNDS).fill('started 1'));
    const lines = linesOf(run.stdout);
    assert.equal(lines.filter((l) => l === 'StartTintaro called').length, ROUNDS * 6);
    assert.equal(lines.filter((l) => l === 'Tintaro::Execute').length, ROUNDS);
    // Written from seven threads: each line whole.
    assert.deepEqual(lines.filter((l) => !MODULE_LINE.test(l)), []);
  });
});
