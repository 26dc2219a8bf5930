'use strict';
// What a region pick's overlays show and how they follow the desktop: one
// over each monitor, topmost, with the cross cursor, the frozen copy dimmed;
// the hovered window and the drag rectangle undimmed and outlined with their
// labels, the magnifier; only what changes repainted; a monitor switched off
// mid-pick; WM_DPICHANGED; and mixed scales (96, 144 and 192 DPI, a monitor
// at negative coordinates).

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');

const {
  sim, OVERLAY_CLASS, OUTLINE, overlays, overlayOver, startRegion, move, down, up, key, drag, settled, otherWindow,
  useRegionSandbox, overlayPixels, dimmed, idle,
} = require('./region-support.js');

const state = useRegionSandbox();

const LABEL_BACKGROUND = 0x202020;

const box = (r) => ({ x: r.left, y: r.top, width: r.right - r.left, height: r.bottom - r.top });
const inside = (r, x, y) => x >= r.left && x < r.right && y >= r.top && y < r.bottom;

// Vertical stripes of four colors, 37 px wide, over the whole desktop: every
// rectangle of the tests holds several colors.
const STRIPES = [0x336699, 0x10e0f0, 0xc08040, 0x7f01fe];
function paintStripes(area) {
  for (let x = area.left, i = 0; x < area.right; x += 37, i++) {
    sim.fillScreen({ left: x, top: area.top, right: Math.min(x + 37, area.right), bottom: area.bottom },
      STRIPES[i % STRIPES.length]);
  }
}
function stripeAt(area, x) {
  return STRIPES[Math.floor((x - area.left) / 37) % STRIPES.length];
}

// The label boxes drawn on an overlay so far: [{ rect (client), text }].
function labels(overlay) {
  const log = sim.drawingLog(overlay, {});
  const found = [];
  for (let i = 1; i < log.length; i++) {
    if (log[i].op === 'drawText' && log[i - 1].op === 'fillRect' && log[i - 1].color === LABEL_BACKGROUND) {
      found.push({ rect: log[i - 1].rect, text: log[i].text, fontHeight: log[i].fontHeight });
    }
  }
  return found;
}

// Compares an overlay's pixels over `area` (screen) with what it should
// show: `expected(x, y)` a color, or undefined where anything goes.
function checkPixels(overlay, area, expected) {
  const pixels = overlayPixels(overlay, area);
  const width = area.right - area.left;
  let wrong = 0;
  let first = null;
  for (let y = area.top; y < area.bottom; y++) {
    for (let x = area.left; x < area.right; x++) {
      const want = expected(x, y);
      if (want === undefined) continue;
      const got = pixels[(y - area.top) * width + (x - area.left)];
      if (got !== want) {
        wrong++;
        first ??= { x, y, got: got.toString(16), want: want.toString(16) };
      }
    }
  }
  assert.equal(wrong, 0, `pixels differ, first ${JSON.stringify(first)}`);
}

describe('the overlays', () => {
  const MONITORS = [
    { left: 0, top: 0, right: 800, bottom: 600, primary: true },
    { left: -640, top: 100, right: 0, bottom: 580 },
  ];
  const ALL = { left: -640, top: 0, right: 800, bottom: 600 };

  beforeEach(() => {
    sim.setMonitors(MONITORS);
    paintStripes(ALL);
  });

  it('cover each monitor exactly, topmost, with the cross cursor, and show its copy dimmed', async () => {
    move(400, 300);
    state.running = startRegion();
    const shown = overlays();
    assert.deepEqual(shown.map((w) => w.rect), MONITORS.map(({ left, top, right, bottom }) => ({ left, top, right, bottom })));
    for (const w of shown) assert.deepEqual([w.visible, w.topmost, w.exStyle], [true, true, 0xa8]);
    // The one under the cursor has the keyboard.
    assert.equal(sim.activeWindow(), overlayOver(MONITORS[0]).hwnd);
    move(401, 300);
    assert.deepEqual(sim.currentCursor(), { ...sim.currentCursor(), system: true, resource: 32515 });
    // The monitor without the cursor shows nothing but the dimmed copy.
    const left = MONITORS[1];
    checkPixels(overlayOver(left).hwnd, left, (x) => dimmed(stripeAt(ALL, x)));
    key('Escape');
    assert.equal(await settled(state.running), null);
  });

  it('show a drag undimmed inside, outlined outside, dimmed elsewhere, with its size below it', async () => {
    state.running = startRegion({ snap: 0 });
    const from = { x: 100, y: 120 };
    const to = { x: 300, y: 270 };
    move(from.x, from.y);
    down();
    move(200, 200);
    move(to.x, to.y);
    const rect = { left: 100, top: 120, right: 301, bottom: 271 };
    const outline = { left: 98, top: 118, right: 303, bottom: 273 };
    const overlay = overlayOver(MONITORS[0]).hwnd;
    const [label] = labels(overlay).slice(-1);
    assert.equal(label.text, '201 \u00d7 151');
    // Below the bottom-left corner, past the outline and a gap.
    assert.deepEqual([label.rect.left, label.rect.top], [100, 275]);
    // The magnifier beside the cursor (right of and below it).
    const magnifier = { left: to.x + 15, top: to.y + 5, right: to.x + 15 + 83, bottom: to.y + 5 + 83 };
    checkPixels(overlay, MONITORS[0], (x, y) => {
      if (inside(label.rect, x, y) || inside(magnifier, x, y)) return undefined;
      if (inside(rect, x, y)) return stripeAt(ALL, x);
      if (inside(outline, x, y)) return OUTLINE;
      return dimmed(stripeAt(ALL, x));
    });
    // The magnifier: a black frame, the cursor's pixel in the middle cell.
    checkPixels(overlay, magnifier, (x, y) => {
      const cx = x - magnifier.left;
      const cy = y - magnifier.top;
      if (cx === 0 || cy === 0 || cx === 82 || cy === 82) return 0;
      if (cx >= 1 + 36 && cx < 1 + 45 && cy >= 1 + 36 && cy < 1 + 45) return stripeAt(ALL, to.x);
      return undefined;
    });
    up();
    assert.deepEqual((await settled(state.running)).bounds, box(rect));
  });

  it('show the hovered window undimmed and outlined, with its title and size; none while the cursor is off it', async () => {
    const frame = { left: 150, top: 100, right: 450, bottom: 300 };
    otherWindow({ rect: frame, title: 'Report' });
    move(600, 500);
    state.running = startRegion();
    const overlay = overlayOver(MONITORS[0]).hwnd;
    checkPixels(overlay, { left: 140, top: 90, right: 460, bottom: 310 }, (x) => dimmed(stripeAt(ALL, x)));
    move(300, 200);
    const [label] = labels(overlay).slice(-1);
    assert.equal(label.text, 'Report  300 \u00d7 200');
    const magnifier = { left: 315, top: 205, right: 398, bottom: 288 };
    checkPixels(overlay, { left: 140, top: 90, right: 460, bottom: 310 }, (x, y) => {
      if (inside(label.rect, x, y) || inside(magnifier, x, y)) return undefined;
      if (inside(frame, x, y)) return stripeAt(ALL, x);
      if (inside({ left: 148, top: 98, right: 452, bottom: 302 }, x, y)) return OUTLINE;
      return dimmed(stripeAt(ALL, x));
    });
    move(600, 500);
    checkPixels(overlay, { left: 140, top: 90, right: 460, bottom: 310 }, (x) => dimmed(stripeAt(ALL, x)));
    key('Escape');
    await settled(state.running);
  });

  it('repaint only the strips that change as a drag grows by a pixel', async () => {
    state.running = startRegion({ snap: 0 });
    move(50, 50);
    down();
    move(650, 450);
    const overlay = overlayOver(MONITORS[0]).hwnd;
    sim.clearDrawingLogs();
    move(651, 451);
    const blitted = sim.drawingLog(overlay, {}).filter((d) => d.op === 'bitBlt')
      .reduce((sum, { rect }) => sum + (rect.right - rect.left) * (rect.bottom - rect.top), 0);
    // The rectangle is 602 x 402; its new edges, outline, label and
    // magnifier make up a small part of it.
    assert.ok(blitted > 0 && blitted < 602 * 402 / 10, `${blitted} pixels blitted`);
    up();
    await settled(state.running);
  });

  it('go on over the monitors that remain when one is switched off: nothing is selected on it', async () => {
    state.running = startRegion({ snap: 0 });
    move(-500, 200);
    down();
    move(-300, 300);
    sim.setMonitors([MONITORS[0]]);
    idle();
    assert.equal(overlayOver(MONITORS[1]).visible, false);
    up();
    assert.equal(state.running.settled, false);
    // A press where it was selects nothing either.
    drag({ x: -400, y: 200 }, { x: -200, y: 300 });
    assert.equal(state.running.settled, false);
    // A monitor attached during the pick has no copy: nothing there either.
    sim.setMonitors([MONITORS[0], { left: 800, top: 0, right: 1600, bottom: 600 }]);
    idle();
    move(1000, 300);
    down();
    up();
    assert.equal(state.running.settled, false);
    move(400, 300);
    down();
    up();
    assert.deepEqual(await settled(state.running).then((s) => [s.kind, s.bounds]), ['monitor', box(MONITORS[0])]);
  });

  it('keep their rectangles at WM_DPICHANGED, and size their labels for the new DPI', async () => {
    otherWindow({ rect: { left: 150, top: 100, right: 450, bottom: 300 } });
    move(300, 200);
    state.running = startRegion();
    const overlay = overlayOver(MONITORS[0]).hwnd;
    assert.equal(labels(overlay).at(-1).fontHeight, -12);
    assert.equal(sim.sendDpiChanged(overlay, 144, { left: 0, top: 0, right: 1200, bottom: 900 }), true);
    idle();
    assert.deepEqual(sim.getWindow(overlay).rect, { left: 0, top: 0, right: 800, bottom: 600 });
    move(301, 201);
    assert.equal(labels(overlay).at(-1).fontHeight, -18);
    move(300, 200);
    down();
    up();
    // The click still selects the window, at the monitor's new DPI.
    const selected = await settled(state.running);
    assert.deepEqual([selected.kind, selected.monitor.dpi, selected.monitor.scale], ['window', 144, 1.5]);
  });
});

describe('mixed scales', () => {
  // 96, 144 and 192 DPI; the 144 one left of the primary, the 192 one above.
  const MONITORS = [
    { left: 0, top: 0, right: 640, bottom: 480, primary: true, dpi: 96 },
    { left: -960, top: 0, right: 0, bottom: 720, dpi: 144 },
    { left: -320, top: -960, right: 960, bottom: 0, dpi: 192 },
  ];
  const ALL = { left: -960, top: -960, right: 960, bottom: 720 };

  beforeEach(() => {
    sim.setMonitors(MONITORS);
    // A host unaware of DPI on a 144 DPI desktop, as node.exe on a scaled one.
    sim.setDpi({ dpi: 144 });
    paintStripes(ALL);
  });

  for (const m of MONITORS) {
    const scale = m.dpi / 96;
    it(`at ${m.dpi} DPI (monitor at ${m.left},${m.top}): exact bounds, outline, label, magnifier and snap sized by it`, async () => {
      const from = { x: m.left + 100, y: m.top + 100 };
      const to = { x: m.left + 300, y: m.top + 200 };
      state.running = startRegion({ snap: 0 });
      move(from.x, from.y);
      down();
      move(to.x, to.y);
      const overlay = overlayOver(m).hwnd;
      const width = Math.max(1, Math.round(2 * scale));
      const rect = { left: from.x, top: from.y, right: to.x + 1, bottom: to.y + 1 };
      const [label] = labels(overlay).slice(-1);
      assert.equal(label.text, '201 \u00d7 101');
      assert.equal(label.fontHeight, -Math.round(12 * scale));
      // The outline, and the pixels just inside and outside it.
      checkPixels(overlay, { left: rect.left - width - 2, top: rect.top + 10, right: rect.left + 3, bottom: rect.top + 11 },
        (x) => {
          if (x >= rect.left) return stripeAt(ALL, x);
          if (x >= rect.left - width) return OUTLINE;
          return dimmed(stripeAt(ALL, x));
        });
      // The magnifier's black frame: 9 cells of 9 logical px and a line of 1.
      const line = Math.max(1, Math.round(scale));
      const side = 9 * Math.round(9 * scale) + 2 * line;
      const corner = { x: to.x + Math.round(15 * scale), y: to.y + Math.round(5 * scale) };
      checkPixels(overlay, { left: corner.x, top: corner.y, right: corner.x + side, bottom: corner.y + line }, () => 0);
      checkPixels(overlay, { left: corner.x - 1, top: corner.y + side, right: corner.x, bottom: corner.y + side + 1 },
        (x) => dimmed(stripeAt(ALL, x)));
      up();
      const selected = await settled(state.running);
      assert.deepEqual(selected.bounds, box(rect));
      assert.deepEqual([selected.monitor.dpi, selected.monitor.scale, selected.monitor.bounds], [m.dpi, scale, box(m)]);
    });

    it(`at ${m.dpi} DPI: the snapping distance and the drag distance are its logical pixels`, async () => {
      const threshold = Math.round(8 * scale);
      for (const [offset, snapped] of [[threshold, true], [threshold + 1, false]]) {
        state.running = startRegion();
        drag({ x: m.left + offset, y: m.top + 50 }, { x: m.left + 200, y: m.top + 150 });
        assert.equal((await settled(state.running)).bounds.x, snapped ? m.left : m.left + offset, `offset ${offset}`);
      }
      const distance = Math.round(4 * scale);
      for (const [dx, kind] of [[distance, 'monitor'], [distance + 1, 'region']]) {
        state.running = startRegion();
        move(m.left + 200, m.top + 200);
        down();
        move(m.left + 200 + dx, m.top + 200);
        up();
        assert.equal((await settled(state.running)).kind, kind, `moved ${dx}`);
      }
    });
  }
});

describe('at the end', () => {
  it('the class is gone and the copy released with the overlays', async () => {
    state.running = startRegion();
    assert.equal(sim.classes().some((c) => c.name === OVERLAY_CLASS), true);
    key('Escape');
    await settled(state.running);
    assert.equal(sim.classes().some((c) => c.name === OVERLAY_CLASS), false);
    assert.deepEqual(overlays(), []);
    // The sandbox checks every DC and GDI object (copies, brushes, fonts).
    assert.deepEqual(sim.bitmaps(), []);
  });
});
