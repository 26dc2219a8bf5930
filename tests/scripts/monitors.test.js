'use strict';
// The layouts of several monitors that the Wine bed is given
// (WINE_MONITORS): how scripts/monitor-layout.sh reads one, and how the
// suites of tests/wine/monitors turn X root coordinates into Windows ones.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const { monitorsOfRun, rootLayout, boundaries } = require('../support/monitor-layout.js');

const repoRoot = path.resolve(__dirname, '..', '..');
const LEFT = '1280x800+1024+0 1024x768+0+0 1600x900+2304+0';
const ABOVE = '1280x800+0+768 1024x768+128+0 1600x900+1280+668';

describe('monitor-layout.sh --extent', () => {
  const cases = [
    [LEFT.split(' '), 0, '3904x900'],
    [ABOVE.split(' '), 0, '2880x1568'],
    [['1280x800+0+0', 'off', '800x600+1280+100'], 0, '2080x800'],
    [['1280x800'], 2, /is not WIDTHxHEIGHT\+X\+Y or off/],
    [['off'], 2, /every monitor is off/],
    [Array(17).fill('10x10+0+0'), 2, /1 to 16/],
  ];
  for (const [monitors, status, expected] of cases) {
    it(`${monitors.slice(0, 3).join(' ')}${monitors.length > 3 ? ' ...' : ''}: ${expected}`, () => {
      const run = spawnSync(path.join(repoRoot, 'scripts', 'monitor-layout.sh'), ['--extent', ...monitors], { encoding: 'utf8', env: {} });
      assert.equal(run.status, status, run.stderr);
      if (typeof expected === 'string') assert.equal(run.stdout.trim(), expected);
      else assert.match(run.stderr, expected);
    });
  }
});

describe('the monitors of a run in Windows coordinates', () => {
  it('puts the primary, the first named, at 0,0: a monitor left of or above it has negative coordinates', () => {
    assert.deepEqual(monitorsOfRun({ WINE_MONITORS: LEFT }), [
      { left: 0, top: 0, right: 1280, bottom: 800, primary: true },
      { left: -1024, top: 0, right: 0, bottom: 768, primary: false },
      { left: 1280, top: 0, right: 2880, bottom: 900, primary: false },
    ]);
    assert.deepEqual(monitorsOfRun({ WINE_MONITORS: ABOVE })[1], { left: 128, top: -768, right: 1152, bottom: 0, primary: false });
  });

  it('refuses a run of one monitor and a layout it cannot read', () => {
    assert.throws(() => monitorsOfRun({}), /runs on several monitors: set WINE_MONITORS/);
    assert.throws(() => monitorsOfRun({ WINE_MONITORS: '1280x800+0' }), /'1280x800\+0' is not WIDTHxHEIGHT\+X\+Y/);
  });

  it('gives a changed layout back in root coordinates, monitor by monitor', () => {
    const env = { WINE_MONITORS: LEFT };
    const [primary, left] = monitorsOfRun(env);
    assert.deepEqual(rootLayout([primary, 'off', left], env), ['1280x800+1024+0', 'off', '1024x768+0+0']);
  });

  it('finds where monitors meet, in the middle of their shared edge', () => {
    const found = boundaries(monitorsOfRun({ WINE_MONITORS: ABOVE }))
      .map(({ from, to, x, y, side }) => [from.left, from.top, to.left, to.top, x, y, side]);
    assert.deepEqual(found, [
      [0, 0, 1280, -100, 1280, 400, 'right'],
      [128, -768, 0, 0, 640, 0, 'below'],
    ]);
  });
});
