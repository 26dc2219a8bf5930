'use strict';
// A pick over several monitors of different scales, one at negative
// coordinates, and over a display layout that changes during the pick.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const {
  load, usePickerSandbox, startCovering, completion, eventCount, moveMouse, previewWindow, tick,
} = require('./support.js');

const { readMagnified } = require('../../support/magnified.js');

const { sim, tintaro } = load();

let running = null;
usePickerSandbox(sim, { checkGdi: true });

const hexOf = (c) => [c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff].map((v) => v.toString(16).padStart(2, '0')).join('');

// Left of the primary at 144 DPI, the primary at 96, right of it at 192;
// each monitor its own color.
const MONITORS = [
  { left: 0, top: 0, right: 1920, bottom: 1080, primary: true, dpi: 96, color: 0x563412 },
  { left: -2880, top: -300, right: 0, bottom: 1320, dpi: 144, color: 0x00ccff },
  { left: 1920, top: 0, right: 5760, bottom: 2160, dpi: 192, color: 0x805020 },
];
const inside = (m) => ({ x: Math.floor((m.left + m.right) / 2), y: Math.floor((m.top + m.bottom) / 2) });
function threeMonitors() {
  sim.setMonitors(MONITORS.map(({ color, ...m }) => m));
  for (const m of MONITORS) sim.fillScreen(m, m.color);
}
const placements = () => sim.callLog({ api: 'SetWindowPos' }).filter((c) => c.args.hwnd === previewWindow(sim).hwnd);
const lastDrawText = () => sim.drawingLog(previewWindow(sim).hwnd, {}).filter((d) => d.op === 'drawText').pop();

describe('monitors of three scales', () => {
  // The text preview at each scale: "0x" and eight of the widest digit and a
  // space (8 pixels a character at 96 DPI) plus 10 by 27 logical pixels.
  const SIZE = { 96: [98, 43], 144: [147, 65], 192: [196, 86] };

  it('the preview\'s size and font follow the monitor under the cursor at the tick after it crossed', async () => {
    threeMonitors();
    sim.mouseMove(inside(MONITORS[0]));
    running = await startCovering(sim, tintaro, { showText: true, onMouseMoveEnabled: true });
    moveMouse(sim, inside(MONITORS[0]).x + 1, inside(MONITORS[0]).y);
    for (const m of [MONITORS[1], MONITORS[2], MONITORS[0]]) {
      const at = inside(m);
      // A jump: the mask is elsewhere and gets no move.
      moveMouse(sim, at.x, at.y);
      const events = running.events.length;
      tick(sim);
      await eventCount(running, events + 1);
      assert.equal(running.events.at(-1).hex, hexOf(m.color), `the color of the ${m.dpi} DPI monitor`);
      const mask = sim.getWindow(running.mask).rect;
      assert.deepEqual(mask, { left: m.left, top: m.top, right: m.right, bottom: m.bottom });
      const placed = placements().pop().args;
      const gap = (n) => Math.round(n * m.dpi / 96);
      assert.deepEqual([placed.x, placed.y, placed.cx, placed.cy], [at.x + gap(15), at.y + gap(5), ...SIZE[m.dpi]]);
      tick(sim);
      assert.equal(lastDrawText().fontHeight, -12 * m.dpi / 96, 'the message font of the monitor\'s scale');
    }
  });

  for (const m of MONITORS) {
    it(`a click on the ${m.dpi} DPI monitor carries its exact color`, async () => {
      threeMonitors();
      const at = inside(m);
      sim.mouseMove(at);
      running = await startCovering(sim, tintaro, {});
      moveMouse(sim, at.x + 3, at.y + 3);
      tick(sim);
      sim.click('left');
      await completion(running);
      assert.deepEqual(running.events, [{ event: 'mouseClick', hex: hexOf(m.color) }]);
    });
  }
});

describe('a display change during the pick', () => {
  const [PRIMARY, LEFT, RIGHT] = MONITORS;
  const plain = ({ color, ...m }) => m;
  // The left monitor switched off, another attached below the primary.
  const BELOW = { left: 0, top: 1080, right: 1920, bottom: 2160 };
  const change = () => sim.setMonitors([plain(PRIMARY), plain(RIGHT), BELOW]);

  it('goes on over the monitors that remain; a monitor gone or new gives no sample and shows black', async () => {
    threeMonitors();
    sim.mouseMove(inside(LEFT));
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true, magnifier: 4 });
    moveMouse(sim, inside(LEFT).x + 1, inside(LEFT).y);
    await eventCount(running, 1);
    change();
    sim.waitIdle(10000);
    // The cursor stayed where the left monitor was: no sample comes from it.
    // Events come in order, so the primary's sample after it shows that none
    // came before.
    const before = running.events.length;
    tick(sim, 3);
    moveMouse(sim, 2, 500);
    tick(sim);
    await eventCount(running, before + 1);
    assert.deepEqual(running.events.slice(before), [{ event: 'mouseMove', hex: hexOf(PRIMARY.color) }]);
    // The magnifier shows black where the left monitor was.
    const blit = sim.drawingLog(previewWindow(sim).hwnd, {}).filter((d) => d.op === 'bitBlt').pop();
    readMagnified({
      area: blit.rect,
      zoom: 4,
      colorAt: (x, y) => hexOf(sim.bitmapPixel(blit.bitmap, { x: x - blit.rect.left + blit.source.x, y: y - blit.rect.top + blit.source.y })),
      sourceColor: (dx) => (2 + dx < 0 ? '000000' : hexOf(PRIMARY.color)),
    });

    // The attached monitor: the mask goes over it, shows black, samples nothing.
    moveMouse(sim, 500, 1500);
    const seen = running.events.length;
    tick(sim);
    assert.deepEqual(sim.getWindow(running.mask).rect, BELOW);
    tick(sim, 2);
    const fills = sim.drawingLog(running.mask, {}).filter((d) => d.op === 'fillRect');
    assert.deepEqual(fills.at(-1), { op: 'fillRect', rect: { left: 0, top: 0, right: 1920, bottom: 1080 }, color: 0 });

    // The right monitor is where it was: its color still comes, and a click there.
    moveMouse(sim, inside(RIGHT).x, inside(RIGHT).y);
    tick(sim);
    await eventCount(running, seen + 1);
    assert.deepEqual(running.events.slice(seen), [{ event: 'mouseMove', hex: hexOf(RIGHT.color) }]);
    moveMouse(sim, inside(RIGHT).x + 1, inside(RIGHT).y);
    tick(sim);
    sim.click('left');
    await completion(running);
    assert.equal(running.events.at(-1).event, 'mouseClick');
    assert.equal(running.events.at(-1).hex, hexOf(RIGHT.color));
  });

  it('a monitor attached where one was switched off during the pick is not sampled from the old copy', async () => {
    threeMonitors();
    sim.mouseMove(inside(PRIMARY));
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    await eventCount(running, 1);
    sim.setMonitors([plain(PRIMARY), plain(RIGHT)]);
    sim.waitIdle(10000);
    sim.setMonitors([plain(PRIMARY), plain(RIGHT), plain(LEFT)]);
    sim.waitIdle(10000);
    moveMouse(sim, inside(LEFT).x, inside(LEFT).y);
    const before = running.events.length;
    tick(sim, 2);
    assert.deepEqual(sim.getWindow(running.mask).rect, { left: LEFT.left, top: LEFT.top, right: LEFT.right, bottom: LEFT.bottom });
    moveMouse(sim, inside(PRIMARY).x, inside(PRIMARY).y);
    tick(sim);
    await eventCount(running, before + 1);
    assert.deepEqual(running.events.slice(before), [{ event: 'mouseMove', hex: hexOf(PRIMARY.color) }]);
  });

  it('a monitor that only moved is not sampled at its new place', async () => {
    threeMonitors();
    sim.mouseMove(inside(PRIMARY));
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    await eventCount(running, 1);
    // The right monitor now sits below the primary, with its old size.
    sim.setMonitors([plain(PRIMARY), plain(LEFT), { left: 0, top: 1080, right: 3840, bottom: 3240, dpi: 192 }]);
    moveMouse(sim, 1000, 2000);
    const before = running.events.length;
    tick(sim, 2);
    moveMouse(sim, inside(LEFT).x, inside(LEFT).y);
    tick(sim);
    await eventCount(running, before + 1);
    assert.deepEqual(running.events.slice(before), [{ event: 'mouseMove', hex: hexOf(LEFT.color) }]);
  });
});
