'use strict';
// wine-runs: monitors-only
// Window geometry (listMonitors, getWindows, listWindows) on several
// monitors (WINE_MONITORS), under Wine, against windows of another process:
// a window on each monitor, one maximized and one minimized on a monitor at
// negative coordinates, and windows across two monitors, whose monitor is
// the one that holds most of them.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { useWindowsFixture } = require('../../support/windows-fixture.js');
const { idOf } = require('../../support/source-ids.js');
const { monitorsOfRun } = require('../../support/monitor-layout.js');
const { windowsPackage } = require('../../modules.js');

const velquist = windowsPackage('velquist');
const WINE_BED = process.env.WINE_BED || '8';

const MONITORS = monitorsOfRun();
const box = (r) => ({ x: r.left, y: r.top, width: r.right - r.left, height: r.bottom - r.top });
// The first monitor at negative coordinates: left of or above the primary.
const NEGATIVE = MONITORS.find((m) => m.left < 0 || m.top < 0);
const monitorRecord = (m) => ({ bounds: box(m), workArea: box(m), dpi: 96, scale: 1, primary: m.primary });
// A monitor of the layout as a record has it: with the device name listMonitors
// gives the monitor of those bounds.
function namedRecord(m) {
  const listed = velquist.listMonitors().find((l) => JSON.stringify(l.bounds) === JSON.stringify(box(m)));
  assert.ok(listed, `listMonitors lists ${JSON.stringify(box(m))}`);
  return { ...monitorRecord(m), name: listed.name };
}
const inside = (m, dx, dy, width, height) => ({ left: m.left + dx, top: m.top + dy, width, height });
// The monitor nearest a rectangle (the squared gap between the two), as the
// platform finds one for a rectangle on no monitor.
function nearest(r) {
  const gap = (m) => {
    const dx = Math.max(0, m.left - (r.x + r.width), r.x - m.right);
    const dy = Math.max(0, m.top - (r.y + r.height), r.y - m.bottom);
    return dx * dx + dy * dy;
  };
  return MONITORS.reduce((best, m) => (gap(m) < gap(best) ? m : best));
}

// Two monitors side by side or one above the other, and a window across
// both with `onFirst` of its 600 pixels (across the shared edge) on the first.
function neighbours() {
  for (const a of MONITORS) {
    for (const b of MONITORS) {
      if (a.right === b.left && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) >= 400) {
        return { a, b, across: (onFirst) => ({ left: a.right - onFirst, top: Math.max(a.top, b.top) + 100, width: 600, height: 200 }) };
      }
      if (a.bottom === b.top && Math.min(a.right, b.right) - Math.max(a.left, b.left) >= 400) {
        return { a, b, across: (onFirst) => ({ left: Math.max(a.left, b.left) + 50, top: a.bottom - onFirst, width: 300, height: 600 }) };
      }
    }
  }
  throw new Error('no two monitors that meet along 400 pixels');
}

const { a: FIRST, b: SECOND, across } = neighbours();
const WINDOWS = [
  ...MONITORS.map((m, i) => ({ name: `on monitor ${i}`, state: 'normal', ...inside(m, 60, 80, 320, 200), monitor: m })),
  { name: 'maximized on a monitor at negative coordinates', state: 'maximized', ...inside(NEGATIVE, 100, 120, 300, 200), monitor: NEGATIVE },
  { name: 'minimized on a monitor at negative coordinates', state: 'minimized', ...inside(NEGATIVE, 150, 160, 280, 180), monitor: NEGATIVE },
  { name: 'across two monitors, mostly on the first', state: 'normal', ...across(400), monitor: FIRST },
  { name: 'across two monitors, mostly on the second', state: 'normal', ...across(200), monitor: SECOND },
];

describe('window geometry on several monitors', () => {
  const seen = useWindowsFixture(WINDOWS, { exeName: 'recorder-fixture.exe', read: (fixture) => velquist.getWindows(fixture.handles.map(idOf)) });

  it('listMonitors gives every monitor of the layout, primary first, each with its work area', () => {
    assert.deepEqual(velquist.listMonitors().map(({ name, ...m }) => m), MONITORS.map(monitorRecord));
  });

  it('listMonitors names each monitor by a device name of its own, as \\\\.\\DISPLAYn', () => {
    const names = velquist.listMonitors().map((m) => m.name);
    assert.equal(names.length, MONITORS.length);
    for (const name of names) assert.match(name, /^\\\\\.\\DISPLAY[1-9][0-9]*$/);
    assert.equal(new Set(names).size, names.length, JSON.stringify(names));
  });

  for (const [i, w] of WINDOWS.entries()) {
    it(`getWindows: the window ${w.name}, in physical pixels, on its monitor`, () => {
      const g = seen.geometry[i];
      const record = seen.records[i];
      assert.equal(record.handle, Number(seen.fixture.handles[i]));
      assert.deepEqual(record.bounds, box(g.rect), 'bounds as the owner reads them');
      assert.deepEqual(box(g.monitor), box(w.monitor), 'the owner finds it on the monitor that holds most of it');
      // A minimized window of another process: both Wines find its monitor
      // by its minimized rectangle (see below).
      const monitor = w.state === 'minimized' ? nearest(record.bounds) : w.monitor;
      assert.deepEqual(record.monitor, namedRecord(monitor), 'the monitor that holds most of the window');
      if (w.state !== 'minimized') assert.equal(record.monitor.name, g.device, 'the device name the owner reads');
      assert.equal(record.maximized, w.state === 'maximized');
      assert.equal(record.minimized, w.state === 'minimized');
      if (w.state === 'normal') {
        assert.deepEqual(record.bounds, { x: w.left, y: w.top, width: w.width, height: w.height });
        assert.deepEqual(record.restored, record.bounds);
      }
    });
  }

  // A managed window is maximized by the window manager under Wine 8, and
  // the bed has none: the window keeps its size there (the record says what
  // the owner reads, above).
  it('the maximized window fills its monitor at negative coordinates', { skip: WINE_BED === '8' && 'Wine 8 leaves the size of a maximized window to a window manager' }, () => {
    const i = WINDOWS.findIndex((w) => w.state === 'maximized');
    const { bounds } = seen.records[i];
    // A maximized frame may reach past the monitor by its border, no further.
    const m = box(NEGATIVE);
    const slack = 16;
    assert.ok(bounds.x <= m.x && bounds.x >= m.x - slack && bounds.y <= m.y && bounds.y >= m.y - slack, JSON.stringify(bounds));
    assert.ok(bounds.x + bounds.width >= m.x + m.width && bounds.x + bounds.width <= m.x + m.width + slack, JSON.stringify(bounds));
  });

  it('the minimized window: on its monitor, its restored rectangle there as its owner reads it', () => {
    const i = WINDOWS.findIndex((w) => w.state === 'minimized');
    const w = WINDOWS[i];
    assert.deepEqual(box(seen.geometry[i].placement), { x: w.left, y: w.top, width: w.width, height: w.height });
    assert.deepEqual(box(seen.geometry[i].monitor), box(NEGATIVE));
    // Both Wines give another process the minimized rectangle (at -32000)
    // as the placement, and find the monitor nearest it as the window's
    // (measured, as on one monitor): the documented fallback, the bounds,
    // stands then. Windows gives the restored rectangle and its monitor.
    assert.deepEqual(seen.records[i].restored, seen.records[i].bounds);
    assert.ok(seen.records[i].bounds.x <= -30000, JSON.stringify(seen.records[i].bounds));
    assert.deepEqual(seen.records[i].monitor, namedRecord(nearest(seen.records[i].bounds)));
  });

  it('listWindows lists the visible ones with the same records', () => {
    const listed = velquist.listWindows();
    for (const [i, w] of WINDOWS.entries()) {
      const found = listed.find((r) => r.handle === seen.records[i].handle);
      assert.ok(found, `${w.name} is listed`);
      assert.deepEqual(found.monitor, seen.records[i].monitor, w.name);
      assert.deepEqual(found.bounds, seen.records[i].bounds, w.name);
    }
  });
});
