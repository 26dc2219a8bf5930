'use strict';
// The preview beyond the plain swatch: the magnifier (the option, the
// enlarged copy with its marked centre), sizes and font that follow the DPI
// of the preview's monitor, the text line (cleared, wide enough, centred in
// the client area) and repainting and re-placing only what changed.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const {
  load, usePickerSandbox, startCovering, moveMouse, previewWindow, tick,
} = require('./support.js');
const { patternColor } = require('../../support/color-fixture.js');
const { readMagnified } = require('../../support/magnified.js');

const { sim, tintaro } = load();

let running = null;
const sandbox = usePickerSandbox(sim, { checkGdi: true });

const hexOf = (c) => [c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff].map((v) => v.toString(16).padStart(2, '0')).join('');
const colorref = (hex) => {
  const v = parseInt(hex, 16);
  return ((v >> 16) & 0xff) | (v & 0xff00) | ((v & 0xff) << 16);
};

// The pattern of the color fixture, pixel by pixel, over a square of the
// screen with its corner at `origin`.
function paintPattern(origin, size) {
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      sim.fillScreen({ left: origin.x + x, top: origin.y + y, right: origin.x + x + 1, bottom: origin.y + y + 1 },
        colorref(patternColor(x, y)));
    }
  }
}

function previewLog() {
  return sim.drawingLog(previewWindow(sim).hwnd, {}).filter((d) => d.op !== 'erase');
}

// The drawing of the preview's last paint, from its frame on.
function lastPaint() {
  const log = previewLog();
  const starts = log.map((d, i) => (d.op === 'frameRect' && (i === 0 || log[i - 1].op !== 'frameRect') ? i : -1))
    .filter((i) => i >= 0);
  return starts.length ? log.slice(starts[starts.length - 1]) : [];
}

function paintsSoFar() {
  return sim.callLog({ api: 'DispatchMessageW' })
    .filter((c) => c.args.msg === 0x0f && c.args.hwnd === previewWindow(sim).hwnd).length;
}

function placementsSoFar() {
  return sim.callLog({ api: 'SetWindowPos' }).filter((c) => c.args.hwnd === previewWindow(sim).hwnd);
}

describe('the "magnifier" option', () => {
  const refused = [
    [1, RangeError], [17, RangeError], [-2, RangeError], [2.5, RangeError], [NaN, RangeError],
    [Infinity, RangeError], ['4', TypeError], [true, TypeError], [null, TypeError],
  ];
  for (const [value, type] of refused) {
    it(`${String(value)} (${typeof value}) is refused with a ${type.name} naming the option; nothing starts`, () => {
      assert.throws(() => tintaro.startTintaro(() => {}, () => {}, { magnifier: value }),
        (error) => error instanceof type && /magnifier/.test(error.message) &&
          error.code === (type === RangeError ? 'ERR_OUT_OF_RANGE' : 'ERR_INVALID_ARG_TYPE'));
      assert.equal(sim.counts().eventHandles, sandbox.baseline.eventHandles, 'no worker');
    });
  }

  it('0 is the plain swatch; 2 and 16 start a pick', async () => {
    for (const magnifier of [0, 2, 16]) {
      running = await startCovering(sim, tintaro, { magnifier });
      moveMouse(sim, 500, 500);
      tick(sim);
      const ops = lastPaint().map((d) => d.op);
      assert.deepEqual(ops, magnifier ? ['frameRect', 'bitBlt'] : ['frameRect', 'fillRect'], `magnifier ${magnifier}`);
      sim.setActiveWindow(running.mask);
      sim.key('Escape');
      await running.done;
    }
  });
});

describe('the magnifier', () => {
  const ORIGIN = { x: 600, y: 400 };
  const SIZE = 40;
  // One magnified paint of the preview: its bitBlt, read from the DIB it
  // came from.
  function magnifiedView() {
    const blit = lastPaint().find((d) => d.op === 'bitBlt');
    assert.ok(blit, 'the swatch area is copied from a bitmap');
    const colorAt = (x, y) => {
      const c = sim.bitmapPixel(blit.bitmap, { x: x - blit.rect.left + blit.source.x, y: y - blit.rect.top + blit.source.y });
      return c === 0xffffffff ? 'outside' : hexOf(c);
    };
    return { blit, colorAt };
  }

  const cases = [
    // zoom, previewSize, where in the pattern, showText
    [2, 50, { x: 20, y: 20 }, false],
    [5, 60, { x: 13, y: 27 }, false],
    [16, 80, { x: 20, y: 20 }, false],
    [4, 50, { x: 20, y: 20 }, true],
  ];
  for (const [zoom, previewSize, at, showText] of cases) {
    it(`zoom ${zoom}${showText ? ' with the text line' : ''}: each pixel a ${zoom} px square in its exact color, the sampled one outlined in the middle`, async () => {
      paintPattern(ORIGIN, SIZE);
      const x = ORIGIN.x + at.x;
      const y = ORIGIN.y + at.y;
      sim.mouseMove({ x, y });
      running = await startCovering(sim, tintaro, { magnifier: zoom, previewSize, showText });
      moveMouse(sim, x, y);
      tick(sim);
      const { blit, colorAt } = magnifiedView();
      const frame = lastPaint().find((d) => d.op === 'frameRect').rect;
      // The swatch's inside, as the plain swatch fills it.
      assert.deepEqual(blit.rect, { left: frame.left + 1, top: frame.top + 1, right: frame.right - 1, bottom: frame.bottom - 1 });
      const found = readMagnified({
        colorAt, area: blit.rect, zoom, sourceColor: (dx, dy) => patternColor(at.x + dx, at.y + dy),
      });
      assert.ok(found.cells >= (zoom === 16 ? 9 : 25), `whole cells checked: ${found.cells}`);
      if (showText) assert.equal(lastPaint().find((d) => d.op === 'drawText').text.startsWith('0x00'), true);
    });
  }

  it('the outline is white around a dark pixel and black around a light one', async () => {
    sim.fillScreen({ left: 0, top: 0, right: 960, bottom: 1080 }, 0x101010);
    sim.fillScreen({ left: 960, top: 0, right: 1920, bottom: 1080 }, 0xe0e0e0);
    sim.mouseMove({ x: 500, y: 500 });
    running = await startCovering(sim, tintaro, { magnifier: 4 });
    const outlines = [];
    for (const x of [500, 1500]) {
      moveMouse(sim, x, 500);
      tick(sim);
      const { blit, colorAt } = magnifiedView();
      const source = x < 960 ? '101010' : 'e0e0e0';
      outlines.push(readMagnified({ colorAt, area: blit.rect, zoom: 4, sourceColor: () => source }).outline);
    }
    assert.deepEqual(outlines, ['ffffff', '000000']);
  });

  it('pixels off every monitor show black', async () => {
    paintPattern({ x: 0, y: 0 }, 8);
    sim.mouseMove({ x: 1, y: 1 });
    running = await startCovering(sim, tintaro, { magnifier: 4, previewSize: 50 });
    moveMouse(sim, 1, 1);
    tick(sim);
    const { blit, colorAt } = magnifiedView();
    readMagnified({
      colorAt, area: blit.rect, zoom: 4,
      sourceColor: (dx, dy) => (1 + dx < 0 || 1 + dy < 0 ? '000000' : patternColor(1 + dx, 1 + dy)),
    });
  });
});

describe('sizes and font by the DPI of the preview\'s monitor', () => {
  // [dpi, options, outer size, frame rect, font height of the text]
  const cases = [
    [96, {}, [50, 50], { left: 2, top: 2, right: 46, bottom: 46 }],
    [144, {}, [75, 75], { left: 3, top: 3, right: 69, bottom: 69 }],
    [192, { previewSize: 20 }, [40, 40], { left: 4, top: 4, right: 32, bottom: 32 }],
    // "0xDDDDDDDD " (the widest text) in the message font of the DPI, plus
    // 10 by 27 logical pixels.
    [96, { showText: true }, [98, 43], { left: 2, top: 2, right: 94, bottom: 24 }, -12],
    [144, { showText: true }, [147, 65], { left: 3, top: 3, right: 141, bottom: 36 }, -18],
  ];
  for (const [dpi, options, [width, height], frame, fontHeight] of cases) {
    it(`${dpi} DPI ${JSON.stringify(options)}: ${width} by ${height}, frame and gaps scaled`, async () => {
      sim.setDpi({ dpi });
      sim.setScreenColor(0x563412);
      sim.mouseMove({ x: 500, y: 300 });
      running = await startCovering(sim, tintaro, options);
      moveMouse(sim, 500, 300);
      tick(sim);
      const placed = placementsSoFar().pop().args;
      const gap = (n) => Math.round(n * dpi / 96);
      assert.deepEqual([placed.x, placed.y, placed.cx, placed.cy], [500 + gap(15), 300 + gap(5), width, height]);
      const paint = lastPaint();
      const frames = paint.filter((d) => d.op === 'frameRect');
      // A frame of one logical pixel: as many nested one-pixel frames.
      assert.equal(frames.length, Math.max(1, Math.round(dpi / 96)));
      assert.deepEqual(frames[0].rect, frame);
      if (fontHeight !== undefined) assert.equal(paint.find((d) => d.op === 'drawText').fontHeight, fontHeight);
    });
  }

  it('follows the monitor the preview goes to: each monitor its own DPI', async () => {
    sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080 },
      { left: 1920, top: 0, right: 3840, bottom: 1080, dpi: 144 }]);
    sim.mouseMove({ x: 500, y: 300 });
    running = await startCovering(sim, tintaro, {});
    moveMouse(sim, 500, 300);
    assert.deepEqual([placementsSoFar().pop().args.cx], [50]);
    moveMouse(sim, 2500, 300);
    tick(sim); // the mask goes over to the other monitor
    moveMouse(sim, 2501, 300);
    const placed = placementsSoFar().pop().args;
    assert.deepEqual([placed.x, placed.cx, placed.cy], [2501 + 23, 75, 75]);
  });

  it('the side flips at 100 logical pixels from the edges', async () => {
    sim.setDpi({ dpi: 144 });
    sim.mouseMove({ x: 1770, y: 300 });
    running = await startCovering(sim, tintaro, {});
    moveMouse(sim, 1770, 300); // 150 physical pixels from the right edge: the flip distance
    assert.equal(placementsSoFar().pop().args.x, 1770 + 23);
    moveMouse(sim, 1771, 300);
    tick(sim);
    moveMouse(sim, 1771, 301);
    assert.equal(placementsSoFar().pop().args.x, 1771 - 75 - 8);
  });
});

describe('the text line', () => {
  it('is cleared with the window color before each text, and centred in the client area', async () => {
    sim.fillScreen({ left: 0, top: 0, right: 960, bottom: 1080 }, 0xdddddd);
    sim.mouseMove({ x: 500, y: 500 });
    running = await startCovering(sim, tintaro, { showText: true });
    for (const x of [500, 1500]) {
      moveMouse(sim, x, 500);
      tick(sim);
      const paint = lastPaint();
      const text = paint.find((d) => d.op === 'drawText');
      const clear = paint[paint.indexOf(text) - 1];
      // The client area of the 98 by 43 window (a one-pixel border).
      assert.deepEqual(clear, { op: 'fillRect', rect: { left: 0, top: 24, right: 96, bottom: 41 }, color: 0xffffff });
      assert.deepEqual(text.rect, { left: 0, top: 24, right: 96, bottom: 41 });
    }
    assert.deepEqual(previewLog().filter((d) => d.op === 'drawText').map((d) => d.text).slice(-2),
      ['0x00DDDDDD ', '0x00000000 ']);
  });

  it('is wide enough for its widest text, the trailing space included', async () => {
    sim.setDpi({ dpi: 144 });
    running = await startCovering(sim, tintaro, { showText: true });
    moveMouse(sim, 400, 400);
    const measured = sim.callLog({ api: 'DrawTextW' }).filter((c) => (c.args.format & 0x400) !== 0).pop().args;
    assert.match(measured.text, /^0x[0-9A-F]{8} $/);
    const placed = placementsSoFar().pop().args;
    // The client width (the outer width less the border) holds the text:
    // eleven characters of 12 px in the font of 144 DPI.
    assert.ok(placed.cx - 2 >= 11 * 12, `client width ${placed.cx - 2}`);
  });
});

describe('repainting and re-placing only what changed', () => {
  it('a tick at rest repaints nothing; a new color or (magnified) a new place repaints once', async () => {
    sim.fillScreen({ left: 0, top: 0, right: 960, bottom: 1080 }, 0x112233);
    for (const magnifier of [0, 4]) {
      sim.mouseMove({ x: 500, y: 500 });
      running = await startCovering(sim, tintaro, { magnifier });
      moveMouse(sim, 500, 500);
      tick(sim);
      const rest = paintsSoFar();
      tick(sim, 5);
      assert.equal(paintsSoFar(), rest, `at rest, magnifier ${magnifier}`);
      moveMouse(sim, 501, 500); // the same color one pixel on
      tick(sim, 3);
      assert.equal(paintsSoFar(), rest + (magnifier ? 1 : 0), `one pixel on, magnifier ${magnifier}`);
      moveMouse(sim, 1500, 500); // another color
      tick(sim, 3);
      assert.equal(paintsSoFar(), rest + (magnifier ? 2 : 1), `a new color, magnifier ${magnifier}`);
      sim.setActiveWindow(running.mask);
      sim.key('Escape');
      await running.done;
    }
  });

  it('a paint that default processing erased after a show is drawn again at the next tick', async () => {
    sim.fillScreen({ left: 0, top: 0, right: 960, bottom: 1080 }, 0x112233);
    sim.mouseMove({ x: 500, y: 500 });
    running = await startCovering(sim, tintaro, {});
    moveMouse(sim, 500, 500);
    tick(sim, 3);
    const log = sim.drawingLog(previewWindow(sim).hwnd, {});
    const lastErase = log.map((d) => d.op).lastIndexOf('erase');
    assert.ok(lastErase >= 0, 'showing the preview erased it');
    const fills = log.slice(lastErase + 1).filter((d) => d.op === 'fillRect');
    assert.ok(fills.length > 0, 'nothing was drawn after the last erase');
    assert.equal(fills[fills.length - 1].color, 0x112233);
  });

  it('a paint is the last thing drawn: default processing erases nothing after it', async () => {
    for (const options of [{}, { showText: true }, { magnifier: 4 }]) {
      sim.fillScreen({ left: 0, top: 0, right: 960, bottom: 1080 }, 0x445566);
      sim.mouseMove({ x: 500, y: 500 });
      running = await startCovering(sim, tintaro, options);
      // A move after the first tick shows the preview, which is painted at
      // once; no tick comes before the log is read, and none paints it again.
      moveMouse(sim, 500, 500);
      const preview = previewWindow(sim);
      assert.equal(preview.visible, true);
      assert.equal(preview.invalid, false, `validated, ${JSON.stringify(options)}`);
      const ops = sim.drawingLog(preview.hwnd, {}).map((d) => d.op);
      assert.ok(ops.includes('frameRect'), `painted, ${JSON.stringify(options)}`);
      assert.notEqual(ops[ops.length - 1], 'erase', `erased after its paint, ${JSON.stringify(options)}`);
      ops.forEach((op, i) => {
        if (op === 'erase') assert.equal(ops[i + 1], 'frameRect', `an erase begins a paint, ${JSON.stringify(options)}`);
      });
      tick(sim, 3);
      assert.equal(sim.drawingLog(preview.hwnd, {}).length, ops.length, `drawn again, ${JSON.stringify(options)}`);
      sim.setActiveWindow(running.mask);
      sim.key('Escape');
      await running.done;
      running = null;
    }
  });

  it('a mouse move to the same place does not place the preview again', async () => {
    running = await startCovering(sim, tintaro, {});
    moveMouse(sim, 500, 500);
    const placed = placementsSoFar().length;
    moveMouse(sim, 500, 500);
    assert.equal(placementsSoFar().length, placed);
    moveMouse(sim, 510, 500);
    assert.equal(placementsSoFar().length, placed + 1);
  });
});
