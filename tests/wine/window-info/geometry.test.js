'use strict';
// wine-runs: monitors
// Window geometry (getWindows, listWindows, getForegroundWindow, listMonitors)
// in the Windows node.exe, against windows of windows-fixture.exe, another
// process: every field against what the fixture reads itself.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');

const { WindowsFixture, scratchDir, useWindowsFixture } = require('../../support/windows-fixture.js');
const { idOf } = require('../../support/source-ids.js');
const { windowsPackage } = require('../../modules.js');

const velquist = windowsPackage('velquist');

const WS_EX_TOOLWINDOW = 0x80;
// The bed (scripts/wine-env.sh); Wine passes the environment on to node.exe.
const WINE_BED = process.env.WINE_BED || '8';

const box = (r) => ({ x: r.left, y: r.top, width: r.right - r.left, height: r.bottom - r.top });

function monitorRecord(g) {
  const dpi = g.dpi || 96;
  return { bounds: box(g.monitor), workArea: box(g.work), dpi, scale: dpi / 96, primary: g.primary, name: g.device };
}

// The record for fixture window `index` from what the fixture reads itself.
// The placement is in workspace coordinates unless the window is a tool window.
function expectedRecord(fixture, index, g, exeName, restored) {
  const handle = Number(fixture.handles[index]);
  let normal = g.placement ?? g.rect;
  if (g.placement && !(g.exStyle & WS_EX_TOOLWINDOW)) {
    const dx = g.work.left - g.monitor.left;
    const dy = g.work.top - g.monitor.top;
    normal = { left: normal.left + dx, top: normal.top + dy, right: normal.right + dx, bottom: normal.bottom + dy };
  }
  return {
    sourceId: idOf(handle),
    handle,
    title: g.title,
    className: g.className,
    bounds: box(g.rect),
    frame: box(g.frame ?? g.rect),
    restored: restored ?? box(normal),
    maximized: g.zoomed,
    minimized: g.iconic,
    visible: g.visible,
    cloaked: (g.cloaked ?? 0) !== 0,
    monitor: monitorRecord(g),
    owner: { pid: fixture.pid, name: exeName },
  };
}

const EXE = 'recorder-fixture.exe';
const WINDOWS = [
  { name: 'normal', state: 'normal', left: 100, top: 120, width: 300, height: 200 },
  { name: 'maximized', state: 'maximized', left: 20, top: 30, width: 320, height: 240 },
  { name: 'minimized', state: 'minimized', left: 150, top: 160, width: 280, height: 180 },
  { name: 'hidden', state: 'hidden', left: 60, top: 70, width: 200, height: 150 },
  { name: 'tool', state: 'normal', left: 400, top: 300, width: 220, height: 140, options: ['tool'] },
  { name: 'tool with a taskbar button', state: 'normal', left: 420, top: 320, width: 220, height: 140, options: ['tool', 'appwindow'] },
  { name: 'untitled', state: 'normal', left: 500, top: 200, width: 200, height: 100, options: ['untitled'] },
  { name: 'non-ASCII title', state: 'normal', left: 200, top: 400, width: 360, height: 220, title: 'Écran — 録画 🎥' },
];
const indexOf = (name) => WINDOWS.findIndex((w) => w.name === name);

describe('getWindows on windows of another process', () => {
  const seen = useWindowsFixture(WINDOWS, { exeName: EXE, read: (fixture) => velquist.getWindows(fixture.handles.map(idOf)) });

  // Windows whose placement Wine gives another process as their current
  // rectangle, by bed (measured): the documented fallback, bounds, stands then.
  const CURRENT_AS_PLACEMENT = { 8: ['minimized'], 10: ['minimized', 'maximized'] }[WINE_BED] ?? [];

  for (const [i, w] of WINDOWS.entries()) {
    if (w.name === 'minimized' || w.name === 'maximized') continue;
    it(`gives every field of the ${w.name} window as its owner reads it`, () => {
      assert.deepEqual(seen.records[i], expectedRecord(seen.fixture, i, seen.geometry[i], EXE));
    });
  }

  // Where Wine tells another process a minimized window's current
  // rectangle as its placement, it also finds the window's monitor by that
  // rectangle, far off at -32000: the nearest monitor (the only one, on one
  // monitor), not that of the restored rectangle as Windows does (measured).
  const nearestMonitor = (bounds) => {
    const gap = (m) => {
      const b = m.bounds;
      const dx = Math.max(0, b.x - (bounds.x + bounds.width), bounds.x - (b.x + b.width));
      const dy = Math.max(0, b.y - (bounds.y + bounds.height), bounds.y - (b.y + b.height));
      return dx * dx + dy * dy;
    };
    return velquist.listMonitors().reduce((best, m) => (gap(m) < gap(best) ? m : best));
  };

  for (const name of ['minimized', 'maximized']) {
    it(`gives every field of the ${name} window, its restored rectangle where the platform tells another process`, () => {
      const i = indexOf(name);
      const w = WINDOWS[i];
      const g = seen.geometry[i];
      // The owner reads the rectangle the window was made with.
      assert.deepEqual(box(g.placement), { x: w.left, y: w.top, width: w.width, height: w.height });
      const current = CURRENT_AS_PLACEMENT.includes(name);
      const expected = expectedRecord(seen.fixture, i, g, EXE, current ? box(g.rect) : undefined);
      if (current && name === 'minimized') expected.monitor = nearestMonitor(expected.bounds);
      assert.deepEqual(seen.records[i], expected);
      assert.equal(seen.records[i][name], true);
    });
  }

  it('gives the normal window the place it was made at, and the titles as set', () => {
    const n = WINDOWS[indexOf('normal')];
    assert.deepEqual(seen.records[indexOf('normal')].restored, { x: n.left, y: n.top, width: n.width, height: n.height });
    assert.equal(seen.records[indexOf('normal')].title, `fixture window ${indexOf('normal')}`);
    assert.equal(seen.records[indexOf('untitled')].title, '');
    assert.equal(seen.records[indexOf('non-ASCII title')].title, 'Écran — 録画 🎥');
    assert.equal(seen.records[indexOf('normal')].className, 'windows_fixture_cls');
  });

  it('gives each window a monitor that listMonitors lists', () => {
    const monitors = velquist.listMonitors();
    assert.ok(monitors.length >= 1);
    for (const record of seen.records) assert.ok(monitors.some((m) => JSON.stringify(m) === JSON.stringify(record.monitor)), JSON.stringify(record.monitor));
    assert.equal(monitors.filter((m) => m.primary).length, 1);
    for (const m of monitors) assert.match(m.name, /^\\\\\.\\DISPLAY[1-9][0-9]*$/);
  });

  it('gives null for an id that names no window', async () => {
    assert.deepEqual(velquist.getWindows(['window:0:0', 'screen:0', 'window:2147483647:0']), [null, null, null]);
  });
});

describe('listWindows and getForegroundWindow on windows of another process', () => {
  let dir;
  let fixture;
  before(async () => {
    dir = scratchDir();
    fixture = await WindowsFixture.start(WINDOWS, { dir, exeName: EXE });
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  const fixtureWindows = (list) => list.filter((w) => w.owner.pid === fixture.pid).map((w) => WINDOWS[fixture.handles.indexOf(String(w.handle))].name);

  it('offers the visible, titled windows that are not plain tool windows, minimized ones included, as getWindows describes them', async () => {
    const { result: [list, described] } = await fixture.stable([...WINDOWS.keys()], () => {
      const listed = velquist.listWindows().filter((w) => w.owner.pid === fixture.pid);
      return [listed, velquist.getWindows(listed.map((w) => w.sourceId))];
    });
    const offered = fixtureWindows(list);
    assert.deepEqual([...offered].sort(), ['maximized', 'minimized', 'non-ASCII title', 'normal', 'tool with a taskbar button'].sort());
    assert.deepEqual(list, described);
  });

  it('lists front to back: a window brought to the front comes first, and is the foreground window', async () => {
    for (const name of ['normal', 'non-ASCII title', 'maximized']) {
      const i = indexOf(name);
      const foreground = await fixture.front(i);
      const offered = fixtureWindows(velquist.listWindows());
      assert.equal(offered[0], name, offered.join(', '));
      const front = velquist.getForegroundWindow();
      assert.equal(front?.handle ?? 0, foreground, 'the window the platform reports in front');
      if (foreground === Number(fixture.handles[i])) assert.deepEqual(front, velquist.getWindows([idOf(fixture.handles[i])])[0]);
    }
  });
});

describe('a hung application', () => {
  let dir;
  let fixture;
  before(async () => {
    dir = scratchDir();
    fixture = await WindowsFixture.start([{ state: 'normal', left: 100, top: 100, width: 300, height: 200, title: 'busy — 忙しい' }], { dir });
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('does not hang the calls: they return, with the title, while its windows\' thread sleeps', async () => {
    const { woke } = await fixture.hang(15000);
    const [record] = velquist.getWindows([idOf(fixture.handles[0])]);
    const listed = velquist.listWindows().find((w) => w.handle === Number(fixture.handles[0]));
    const returnedAt = Date.now();
    assert.equal(record.title, 'busy — 忙しい');
    assert.deepEqual(listed, record);
    assert.ok(returnedAt < await woke, 'the calls returned before the window\'s thread went on');
  });
});

// Closing a top-level window under Wine without a window manager can take
// seconds (Wine 8: 2 s each, measured), so a few windows keep the lists
// running for a while.
const CHURN = WINE_BED === '8' ? 12 : 40;

describe('windows that close while the list is being made', () => {
  let dir;
  let fixture;
  before(async () => {
    dir = scratchDir();
    fixture = await WindowsFixture.start([{ state: 'normal', left: 700, top: 500, width: 200, height: 100, title: 'steady' }], { dir });
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('gives whole records of the windows it lists, the steady one in every list', async () => {
    let done = false;
    const churned = fixture.churn(CHURN).finally(() => { done = true; });
    let lists = 0;
    let churnSeen = 0;
    while (!done) {
      const list = velquist.listWindows();
      lists++;
      const ours = list.filter((w) => w.owner.pid === fixture.pid);
      assert.deepEqual(ours.filter((w) => w.title === 'steady').length, 1);
      for (const w of ours) {
        assert.match(w.title, /^(steady|churn \d+)$/);
        assert.equal(w.className, 'windows_fixture_cls');
        assert.equal(w.owner.name, 'windows-fixture.exe');
        assert.equal(w.sourceId, idOf(w.handle));
        if (w.title !== 'steady') churnSeen++;
      }
      await new Promise((resolve) => setImmediate(resolve));
    }
    await churned;
    assert.ok(lists > 0);
    console.log(`# ${lists} lists made while ${CHURN} windows came and went; ${churnSeen} records of them`);
  });
});
