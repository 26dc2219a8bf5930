'use strict';
// Sampling and the preview: the color text, failed pixel reads, the side
// decision and placement of the preview, the mask following the cursor across
// monitors, and what the preview paints.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const {
  load, usePickerSandbox, startPick, startCovering, completion, eventCount, escapePick, moveMouse,
  previewWindow, waitForMask, tick, PREVIEW_CLASS,
} = require('./support.js');

const { sim, tintaro } = load();
const INT_MIN = -(2 ** 31);
const INT_MAX = 2 ** 31 - 1;

let running = null;
usePickerSandbox(sim, { checkGdi: true });

function lastPreviewPlacement() {
  const preview = previewWindow(sim).hwnd;
  const placed = sim.callLog({ api: 'SetWindowPos' }).filter((c) => c.args.hwnd === preview);
  return placed.length ? placed[placed.length - 1].args : null;
}

// The drawing of the preview's last paint (the erase that default processing
// may add afterwards is left out).
function lastPaint(hwnd) {
  const log = sim.drawingLog(hwnd, {}).filter((d) => d.op !== 'erase');
  const starts = log.map((d, i) => (d.op === 'frameRect' ? i : -1)).filter((i) => i >= 0);
  return starts.length ? log.slice(starts[starts.length - 1]) : [];
}

describe('color text', () => {
  const colors = [
    [0x563412, '123456', '0x00123456 '],
    [0x000000, '000000', '0x00000000 '],
    [0xffffff, 'ffffff', '0x00FFFFFF '],
    [0x0000ff, 'ff0000', '0x00FF0000 '],
    [0xff0cab, 'ab0cff', '0x00AB0CFF '],
  ];
  it('is six lowercase digits red, green, blue; the preview shows the same order as "0x00RRGGBB "', async () => {
    // One 100 px square per color along y = 500.
    colors.forEach(([color], i) => sim.fillScreen({ left: 100 * i, top: 450, right: 100 * i + 100, bottom: 550 }, color));
    sim.mouseMove({ x: 700, y: 500 });
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true, showText: true });
    // Each tick's event is awaited before the next tick: untaken samples merge.
    await eventCount(running, 1);
    moveMouse(sim, 700, 500);
    const preview = previewWindow(sim).hwnd;
    for (const [i, [color, hex, number]] of colors.entries()) {
      const seen = running.events.length;
      moveMouse(sim, 100 * i + 50, 500);
      tick(sim);
      await eventCount(running, seen + 1);
      assert.deepEqual(running.events[running.events.length - 1], { event: 'mouseMove', hex });
      const text = lastPaint(preview).find((d) => d.op === 'drawText');
      assert.equal(text.text, number);
      assert.equal(lastPaint(preview).find((d) => d.op === 'fillRect').color, color);
    }
  });

  it('every tick at rest forwards the same sample again', async () => {
    sim.setScreenColor(0x0c0b0a);
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    await eventCount(running, 1);
    for (let i = 2; i <= 4; i++) {
      tick(sim);
      await eventCount(running, i);
    }
    assert.deepEqual(running.events.map((e) => e.hex), ['0a0b0c', '0a0b0c', '0a0b0c', '0a0b0c']);
  });
});

describe('a place that cannot be sampled', () => {
  const FIRST = { left: 0, top: 0, right: 1920, bottom: 1080 };
  const ATTACHED = { left: 1920, top: 0, right: 3840, bottom: 1080 };
  const places = [
    // The copy was taken before this monitor existed.
    ['a monitor attached during the pick', { x: 2500, y: 600 }, () => sim.setMonitors([FIRST, ATTACHED])],
    ['a point on no monitor', { x: 5000, y: 5000 }, () => {}],
  ];
  for (const [name, at, change] of places) {
    it(`${name}: stores, signals and repaints nothing; the click carries the previous sample`, async () => {
      sim.setScreenColor(0x332211);
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
      moveMouse(sim, 600, 600);
      await eventCount(running, 1);
      const preview = previewWindow(sim).hwnd;
      tick(sim);
      await eventCount(running, 2);
      change();
      sim.mouseMove(at);
      const redraws = sim.callLog({ api: 'RedrawWindow' }).filter((c) => c.args.hwnd === preview).length;
      tick(sim);
      assert.equal(sim.callLog({ api: 'RedrawWindow' }).filter((c) => c.args.hwnd === preview).length, redraws,
        'no repaint of the preview');
      // The mask is still fitted and the side decided.
      assert.ok(sim.callLog({ api: 'WindowFromPoint' }).length >= 3);
      const { rect } = sim.getWindow(running.mask);
      sim.mouseMove({ x: rect.left + 100, y: rect.top + 100 });
      sim.mouseUp('left');
      await completion(running);
      assert.deepEqual(running.events.map((e) => e.hex), ['112233', '112233', '112233']);
      assert.deepEqual(running.events.map((e) => e.event), ['mouseMove', 'mouseMove', 'mouseClick']);
      assert.equal(lastPaint(preview).find((d) => d.op === 'fillRect').color, 0x332211);
      assert.deepEqual(sim.callLog({ api: 'GetPixel' }), [], 'samples never read the screen');
    });
  }

  it('a click before any successful sample carries the empty text; the preview shows black', async () => {
    sim.setScreenColor(0x445566);
    sim.mouseMove({ x: 2500, y: 500 });
    running = startPick(tintaro, { onMouseMoveEnabled: true, showText: true });
    waitForMask(sim);
    // Attached after the copy: the first tick fits the mask there and has nothing to read.
    sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080 }, { left: 1920, top: 0, right: 3840, bottom: 1080 }]);
    tick(sim);
    moveMouse(sim, 2600, 500);
    tick(sim);
    const preview = previewWindow(sim).hwnd;
    const paint = lastPaint(preview);
    assert.equal(paint.find((d) => d.op === 'fillRect').color, 0);
    assert.equal(paint.find((d) => d.op === 'drawText').text, '0x00000000 ');
    sim.mouseUp('right');
    await completion(running);
    assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '' }]);
  });
});

describe('without mouse-move events', () => {
  it('signals nothing per tick, yet the click carries the last tick\'s sample', async () => {
    sim.setScreenColor(0x010203);
    sim.fillScreen({ left: 1000, top: 0, right: 1100, bottom: 1080 }, 0x0a0b0c);
    sim.fillScreen({ left: 1100, top: 0, right: 1200, bottom: 1080 }, 0xffffff);
    sim.mouseMove({ x: 500, y: 500 });
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: false });
    tick(sim, 3);
    moveMouse(sim, 1050, 500);
    tick(sim);
    // A move after the last tick is not seen by the click.
    moveMouse(sim, 1150, 500);
    const waits = sim.callLog({ api: 'WaitForSingleObject' }).length;
    assert.equal(waits, 1, 'the worker was never woken');
    sim.mouseUp('left');
    await completion(running);
    assert.deepEqual(running.events, [{ event: 'mouseClick', hex: '0c0b0a' }]);
  });
});

describe('preview side and placement', () => {
  const FULL_HD = [{ left: 0, top: 0, right: 1920, bottom: 1080 }];
  const cases = [
    ['right and below up to 100 px before the edges', FULL_HD, 1820, 980, {}, [1835, 985, 50, 50]],
    ['left from x = 1821', FULL_HD, 1821, 980, {}, [1766, 985, 50, 50]],
    ['above from y = 981', FULL_HD, 1820, 981, {}, [1835, 916, 50, 50]],
    ['both flags false at 500, 300', FULL_HD, 500, 300, {}, [515, 305, 50, 50]],
    ['both flags true at 500, 300', [{ left: 0, top: 0, right: 550, bottom: 350 }], 500, 300, {}, [445, 235, 50, 50]],
    ['a monitor left of the primary one', [{ left: -1920, top: 0, right: 0, bottom: 1080 },
      { left: 0, top: 0, right: 1920, bottom: 1080, primary: true }], -50, 500, {}, [-105, 505, 50, 50]],
    ['a 200 px preview 150 px from the right edge stays right', FULL_HD, 1770, 300, { previewSize: 200 },
      [1785, 305, 200, 200]],
    ['a huge preview to the right and below', FULL_HD, 500, 300, { previewSize: INT_MAX }, [515, 305, INT_MAX, INT_MAX]],
    ['a huge preview to the left and above', [{ left: 0, top: 0, right: 550, bottom: 350 }], 500, 300,
      { previewSize: INT_MAX }, [500 - INT_MAX - 5, 300 - INT_MAX - 15, INT_MAX, INT_MAX]],
    ['a huge preview past the coordinate range is clamped', [{ left: -2000, top: -2000, right: -400, bottom: -400 }],
      -450, -450, { previewSize: INT_MAX }, [INT_MIN, INT_MIN, INT_MAX, INT_MAX]],
    ['a monitor at the end of the coordinate range', [{ left: 2147483000, top: 2147483000, right: INT_MAX, bottom: INT_MAX }],
      2147483600, 2147483600, {}, [2147483545, 2147483535, 50, 50]],
    ['showText ignores previewSize', FULL_HD, 500, 300, { showText: true, previewSize: 200 }, [515, 305, 98, 43]],
  ];
  for (const [name, monitors, x, y, options, [px, py, w, h]] of cases) {
    it(name, async () => {
      sim.setMonitors(monitors);
      sim.mouseMove({ x, y });
      running = await startCovering(sim, tintaro, options);
      moveMouse(sim, x, y);
      assert.deepEqual(lastPreviewPlacement(), { hwnd: previewWindow(sim).hwnd, insertAfter: 0, x: px, y: py,
        cx: w, cy: h, flags: 0x40 | 0x10 });
      assert.equal(previewWindow(sim).visible, true);
    });
  }

  it('the side changes at a tick, which puts the preview there; a move in between keeps the old side', async () => {
    sim.mouseMove({ x: 1000, y: 500 });
    running = await startCovering(sim, tintaro, {});
    moveMouse(sim, 1000, 500);
    assert.deepEqual([lastPreviewPlacement().x, lastPreviewPlacement().y], [1015, 505]);
    moveMouse(sim, 1900, 1050);
    // Sides still from the last tick.
    assert.deepEqual([lastPreviewPlacement().x, lastPreviewPlacement().y], [1915, 1055]);
    tick(sim);
    assert.deepEqual([lastPreviewPlacement().x, lastPreviewPlacement().y], [1845, 985], 'left of and above the cursor');
    const placements = sim.callLog({ api: 'SetWindowPos' }).length;
    tick(sim);
    assert.equal(sim.callLog({ api: 'SetWindowPos' }).length, placements, 'a tick leaves a preview in place alone');
    moveMouse(sim, 1899, 1049);
    assert.deepEqual([lastPreviewPlacement().x, lastPreviewPlacement().y], [1844, 984]);
  });

  // The cursor jumps (SetCursorPos, a flick): one move, which the mask gets
  // only when the cursor lands on its monitor; the sides are still the old
  // ones then.
  it('after a single jump the tick puts the preview beside the cursor, on the monitor under it', async () => {
    sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080 },
      { left: -1280, top: 0, right: 0, bottom: 800 }]);
    sim.mouseMove({ x: 500, y: 500 });
    running = await startCovering(sim, tintaro, { magnifier: 4 });
    moveMouse(sim, 500, 500);
    const jumps = [
      // [cursor, preview's top-left]: the magnifier's swatch is 50 x 50.
      [{ x: 1900, y: 1060 }, { x: 1845, y: 995 }],
      [{ x: -3, y: 765 }, { x: -58, y: 700 }],
      [{ x: -1270, y: 10 }, { x: -1255, y: 15 }],
    ];
    for (const [to, at] of jumps) {
      moveMouse(sim, to.x, to.y);
      tick(sim);
      assert.deepEqual([lastPreviewPlacement().x, lastPreviewPlacement().y], [at.x, at.y], JSON.stringify(to));
      const monitor = sim.monitors().find((m) => at.x >= m.left && at.x + 50 <= m.right && at.y >= m.top && at.y + 50 <= m.bottom);
      assert.ok(monitor, `the preview lies on one monitor: ${JSON.stringify(at)}`);
    }
  });

  it('the mask follows the cursor to another monitor at the next tick', async () => {
    sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080 },
      { left: 1920, top: 0, right: 3840, bottom: 1080 }]);
    sim.mouseMove({ x: 100, y: 100 });
    running = await startCovering(sim, tintaro, {});
    const { mask } = running;
    moveMouse(sim, 2500, 100);
    assert.deepEqual(sim.getWindow(mask).rect, { left: 0, top: 0, right: 1920, bottom: 1080 });
    tick(sim);
    assert.deepEqual(sim.getWindow(mask).rect, { left: 1920, top: 0, right: 3840, bottom: 1080 });
    // From there the mask takes the mouse again.
    moveMouse(sim, 2600, 200);
    assert.deepEqual([lastPreviewPlacement().x, lastPreviewPlacement().y], [2615, 205]);
  });

  it('no monitor under the cursor leaves the mask where it is', async () => {
    running = await startCovering(sim, tintaro, {});
    const { mask } = running;
    // Off every monitor: the mask does not lie there, so a tick refits it.
    sim.mouseMove({ x: 5000, y: 5000 });
    tick(sim);
    assert.deepEqual(sim.getWindow(mask).rect, { left: 0, top: 0, right: 1920, bottom: 1080 });
    // Placed where it was made, never moved.
    assert.equal(sim.callLog({ api: 'SetWindowPos' }).filter((c) => c.args.hwnd === mask).length, 0);
  });

  it('with showPreview off, sizes are still kept but the preview never shows', async () => {
    running = await startCovering(sim, tintaro, { showPreview: false, previewSize: 88 });
    moveMouse(sim, 400, 400);
    assert.equal(lastPreviewPlacement(), null);
    assert.equal(previewWindow(sim).visible, false);
    await escapePick(sim, running);
    running = startPick(tintaro, {});
    waitForMask(sim);
    const [, created] = sim.callLog({ api: 'CreateWindowExW' }).slice(-2).map((c) => c.args);
    assert.deepEqual([created.width, created.height], [88, 88]);
  });

  it('a preview DC that cannot be had keeps the last measured size', async () => {
    running = await startCovering(sim, tintaro, { showText: true });
    moveMouse(sim, 400, 400);
    assert.deepEqual([lastPreviewPlacement().cx, lastPreviewPlacement().cy], [98, 43]);
    sim.setFontMetrics({ charWidth: 10, lineHeight: 20 });
    sim.failNext('GetDC', { match: String(previewWindow(sim).hwnd) });
    moveMouse(sim, 300, 300);
    assert.deepEqual([lastPreviewPlacement().cx, lastPreviewPlacement().cy], [98, 43]);
    moveMouse(sim, 200, 200);
    assert.deepEqual([lastPreviewPlacement().cx, lastPreviewPlacement().cy], [120, 47]);
  });
});

describe('painting', () => {
  it('frames and fills the square preview', async () => {
    sim.setScreenColor(0x563412);
    running = await startCovering(sim, tintaro, { previewSize: 40 });
    moveMouse(sim, 500, 500);
    tick(sim);
    assert.deepEqual(lastPaint(previewWindow(sim).hwnd), [
      { op: 'frameRect', rect: { left: 2, top: 2, right: 36, bottom: 36 }, color: 0 },
      { op: 'fillRect', rect: { left: 3, top: 3, right: 35, bottom: 35 }, color: 0x563412 },
    ]);
  });

  it('draws swatch and number text in text mode', async () => {
    sim.setScreenColor(0x563412);
    running = await startCovering(sim, tintaro, { showText: true });
    moveMouse(sim, 500, 500);
    tick(sim);
    const [frame, fill, clear, text] = lastPaint(previewWindow(sim).hwnd);
    assert.deepEqual(frame, { op: 'frameRect', rect: { left: 2, top: 2, right: 94, bottom: 24 }, color: 0 });
    assert.deepEqual(fill, { op: 'fillRect', rect: { left: 3, top: 3, right: 93, bottom: 23 }, color: 0x563412 });
    // The line is cleared, then the text centred in the client area (the
    // window less its one-pixel border).
    assert.deepEqual(clear, { op: 'fillRect', rect: { left: 0, top: 24, right: 96, bottom: 41 }, color: 0xffffff });
    assert.equal(text.op, 'drawText');
    assert.deepEqual(text.rect, { left: 0, top: 24, right: 96, bottom: 41 });
    assert.equal(text.text, '0x00123456 ');
    assert.equal(text.flags, 0x9);
  });
});

describe('painting without a device context', () => {
  it('draws nothing and goes on', async () => {
    sim.setScreenColor(0x111111);
    sim.fillScreen({ left: 800, top: 0, right: 1000, bottom: 1080 }, 0x333333);
    running = await startCovering(sim, tintaro, { previewSize: 30 });
    moveMouse(sim, 500, 500);
    tick(sim);
    const preview = previewWindow(sim).hwnd;
    const drawn = sim.drawingLog(preview, {}).filter((d) => d.op !== 'erase').length;
    // The paint for a new color finds no DC.
    sim.failNext('BeginPaint', { match: String(preview), count: 1 });
    moveMouse(sim, 900, 500);
    tick(sim);
    assert.equal(sim.drawingLog(preview, {}).filter((d) => d.op !== 'erase').length, drawn);
    assert.equal(sim.callLog({ api: 'BeginPaint' }).filter((c) => c.args.hwnd === preview && c.failed).length, 1);
    // What it could not show is painted at the next tick.
    tick(sim);
    assert.equal(lastPaint(preview).find((d) => d.op === 'fillRect').color, 0x333333);
  });
});

describe('without a preview window', () => {
  const breakers = [
    ['its window cannot be created', () => sim.failNext('CreateWindowExW', { match: PREVIEW_CLASS })],
    ['its class cannot be registered', () => sim.failNext('RegisterClassExW', { match: PREVIEW_CLASS })],
  ];
  for (const [name, brk] of breakers) {
    it(`${name}: the pick runs, and nothing acts on a null window`, async () => {
      brk();
      sim.setScreenColor(0x00ff00);
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true, showText: true });
      assert.equal(previewWindow(sim), null);
      await eventCount(running, 1);
      moveMouse(sim, 500, 500);
      for (const count of [2, 3]) {
        tick(sim);
        await eventCount(running, count);
      }
      sim.mouseUp('left');
      await completion(running);
      assert.deepEqual(running.events.map((e) => e.event), ['mouseMove', 'mouseMove', 'mouseMove', 'mouseClick']);
      assert.ok(running.events.every((e) => e.hex === '00ff00'));
      assert.deepEqual(sim.callLog({ api: 'RedrawWindow' }).filter((c) => c.args.hwnd !== running.mask), []);
      assert.deepEqual(sim.callLog({ api: 'GetDC' }).filter((c) => c.args.hwnd !== running.mask).map((c) => c.args.hwnd),
        [0], 'one screen DC, for the copy; the mask\'s own for its painting');
      assert.equal(sim.callLog({ api: 'SetWindowPos' }).filter((c) => c.args.hwnd !== running.mask).length, 0);
    });
  }
});
