'use strict';
// Helpers of the region pick's tests on the simulated desktop: starting
// pickRegion and waiting for its overlays, driving the mouse and keys one
// step at a time, windows of another process, and the overlays' pixels.

const { load, usePickerSandbox, outcome } = require('./support.js');
const { simPackage } = require('../../modules.js');

const OVERLAY_CLASS = 'tintaro_region_overlay_cls';
const OUTLINE = 0xff901e; // #1E90FF as a COLORREF (0x00BBGGRR)
const OTHER_PID = 4321;

const { sim, tintaro } = load();
const api = simPackage('tintaro');

function idle() {
  if (!sim.waitIdle(10000)) throw new Error('the picker threads did not become idle');
}

function overlays() {
  return sim.listWindows().filter((w) => w.className === OVERLAY_CLASS && !w.foreign);
}

// The overlay covering a monitor rectangle (physical px).
function overlayOver(rect) {
  return overlays().find((w) => w.rect.left === rect.left && w.rect.top === rect.top &&
    w.rect.right === rect.right && w.rect.bottom === rect.bottom);
}

// Starts pickRegion and waits until its overlays are up and its UI thread
// idle (the windows on offer read, the first scene painted).
function startRegion(options) {
  const pick = outcome(api.pickRegion(options));
  if (!sim.waitForWindow(OVERLAY_CLASS, { visible: true, timeoutMs: 10000 })) {
    throw new Error('no overlay appeared');
  }
  idle();
  return pick;
}

function move(x, y) {
  sim.mouseMove({ x, y });
  idle();
}

function down(button = 'left') {
  sim.mouseDown(button);
  idle();
}

function up(button = 'left') {
  sim.mouseUp(button);
  idle();
}

function key(name) {
  sim.key(name);
  idle();
}

function keyDown(name) {
  sim.keyDown(name);
  idle();
}

function keyUp(name) {
  sim.keyUp(name);
  idle();
}

// Presses at `from`, moves through `via` to `to` and releases there.
function drag(from, to, { via = [] } = {}) {
  move(from.x, from.y);
  down();
  for (const p of via) move(p.x, p.y);
  move(to.x, to.y);
  up();
}

async function settled(pick) {
  await pick.done;
  if (pick.error) throw pick.error;
  return pick.value;
}

// A titled window of another process (the sim's test windows belong to no
// module thread), offered by the region pick.
function otherWindow({ rect, frame, title = 'Other', className = 'OtherClass', pid = OTHER_PID }) {
  sim.setProcess({ pid, imagePath: '\\Device\\HarddiskVolume3\\Apps\\other.exe' });
  return sim.createWindow({ pid, title, className, rect, frame });
}

// The set-up of a region test file: the picker sandbox (every DC and GDI
// object given back after each test), and the running pick ended with
// Escape when a test left it.
function useRegionSandbox() {
  const state = { running: null };
  const sandbox = usePickerSandbox(sim, {
    checkGdi: true,
    end: async () => {
      if (state.running && !state.running.settled) {
        sim.key('Escape');
        await state.running.done;
      }
      state.running = null;
    },
  });
  return Object.assign(state, { sandbox });
}

// An overlay's client pixels (COLORREFs, row by row) over a screen rectangle.
function overlayPixels(overlay, screenRect) {
  const { rect } = sim.getWindow(overlay);
  const client = {
    left: screenRect.left - rect.left,
    top: screenRect.top - rect.top,
    right: screenRect.right - rect.left,
    bottom: screenRect.bottom - rect.top,
  };
  return sim.windowPixels(overlay, client);
}

// Each channel halved, as the overlay dims the copy.
function dimmed(color) {
  return ((color >> 1) & 0x7f7f7f);
}

module.exports = {
  sim, tintaro, api, OVERLAY_CLASS, OUTLINE, OTHER_PID,
  outcome, idle, overlays, overlayOver, startRegion, move, down, up, key, keyDown, keyUp, drag, settled,
  otherWindow, useRegionSandbox, overlayPixels, dimmed,
};
