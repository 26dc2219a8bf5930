'use strict';
// wine-runs: scaled
// Window geometry in physical pixels on a desktop at 150 % (WINE_DPI=144),
// read by a host whose threads are DPI unaware: the numbers must be those the
// owning (per-monitor aware) fixture reads, while getWindowInfo, which keeps
// the host's context, shows the scaled-down values that prove the host unaware.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { WindowsFixture, scratchDir } = require('../../support/windows-fixture.js');
const { windowsPackage, windowsTestAddonPath } = require('../../modules.js');
const { runInHost } = require('../../support/host.js');

const velquist = windowsPackage('velquist');
const unawareThreadsPath = process.env.UNAWARE_THREADS_NODE || windowsTestAddonPath('unaware-threads');

// The bed and the desktop's scale, from scripts/wine-env.sh (Wine passes the
// environment on to node.exe); not from the module, which is under test.
const WINE_BED = process.env.WINE_BED || '8';
const DPI = process.env.WINE_DPI || '96';
const atScale = DPI === '144' ? false : `the desktop is at ${DPI} DPI: run with WINE_DPI=144`;

const box = (r) => ({ x: r.left, y: r.top, width: r.right - r.left, height: r.bottom - r.top });
const logical = (n) => Math.round((n * 96) / 144);
const f = (n) => n.toFixed(6);

const WINDOWS = [
  { state: 'normal', left: 300, top: 150, width: 600, height: 300, title: 'physical' },
  { state: 'maximized', left: 60, top: 90, width: 450, height: 300, title: 'maximized' },
];

// Checks one host's answers against the fixture's own physical view, read
// while nothing changed (`call` gives the answers).
async function checkPhysical(fixture, call) {
  const { result: { legacy, details, monitors }, geometry } = await fixture.stable([0, 1], call);
  for (const [i, record] of details.entries()) {
    const g = geometry[i];
    assert.deepEqual(record.bounds, box(g.rect), WINDOWS[i].title);
    assert.deepEqual(record.frame, box(g.frame ?? g.rect), WINDOWS[i].title);
    assert.deepEqual(record.monitor, { bounds: box(g.monitor), workArea: box(g.work), dpi: 144, scale: 1.5, primary: g.primary, name: g.device });
  }
  // The host's own context is unaware: getWindowInfo, which keeps it, gives
  // the normal window scaled down. (Wine 10 gives a maximized window's
  // rectangle to an unaware thread as far-off numbers, so that one shows nothing.)
  const g = geometry[0];
  assert.deepEqual([legacy[0].pos_x, legacy[0].width], [f(logical(g.rect.left)), f(logical(g.rect.right) - logical(g.rect.left))]);
  const n = WINDOWS[0];
  assert.deepEqual(details[0].restored, { x: n.left, y: n.top, width: n.width, height: n.height });
  assert.ok(monitors.every((m) => m.dpi === 144 && m.scale === 1.5));
}

describe('at 144 DPI in a DPI-unaware host', { skip: atScale }, () => {
  let dir;
  let fixture;
  let ids;
  before(async () => {
    dir = scratchDir();
    fixture = await WindowsFixture.start(WINDOWS, { dir });
    ids = fixture.handles.map((h) => `window:${h}:0`);
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('gives physical pixels on node.exe\'s own thread, which starts unaware as on Windows', {
    skip: WINE_BED === '10' ? false : 'Wine 8 starts node.exe\'s threads per-monitor aware, so the host is not unaware there: WINE_BED=10',
  }, async () => {
    await checkPhysical(fixture, () => ({
      legacy: velquist.getWindowInfo(ids), details: velquist.getWindows(ids), monitors: velquist.listMonitors(),
    }));
  });

  it('gives physical pixels on a thread made DPI unaware', async () => {
    await checkPhysical(fixture, async () => {
      const run = await runInHost(process.execPath, [path.join(__dirname, 'support', 'dpi-child.js'), unawareThreadsPath, JSON.stringify(ids)]);
      assert.equal(run.status, 0, run.stderr);
      return JSON.parse(run.stdout);
    });
  });
});
