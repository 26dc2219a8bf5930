'use strict';
// Region picks of the Windows build, driven by scripted input: run by the
// Windows node.exe under Wine with an X display and xdotool, on several
// monitors (WINE_MONITORS; npm run demo uses three, one left of the primary)
// or on one.
//
//   node.exe demo/region.js [screenshot.png]     (default build/demo/region.png)
//
// Shows a pattern window (every pixel differs from its neighbours) and a
// window of another process ("RecorderDemo.exe", a window a recorder
// offers) on the monitor left of or above the primary (the primary where
// there is none), then runs three picks there and prints each selection and
// what a recording would take from it: a drag across the pattern, held while
// <name>.png is saved (the copy of the screen dimmed, the rectangle undimmed
// and outlined, its size beside it, the magnifier at the cursor), then a
// click on the window (its source id, frame and owner), then a drag from
// just outside the window's top-left corner to just inside its bottom-right
// one, which snaps to exactly its frame. <name>-before.png is the desktop
// before the first pick.

const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');

const input = require('../tests/support/input.js');
const { ColorFixture, repoRoot } = require('../tests/support/color-fixture.js');
const { WindowsFixture, scratchDir } = require('../tests/support/windows-fixture.js');
const { sleep } = require('../tests/support/waits.js');
const { idOf } = require('../tests/support/source-ids.js');
const {
  desktopMonitors, startRegionPick, selection, overlayUp, overlayGone, drag, moveCursor,
} = require('../tests/support/region-picking.js');
const { windowsPackage } = require('../tests/modules.js');

const started = performance.now();
function say(text) {
  console.log(`${String(Math.round(performance.now() - started)).padStart(6)} ms  ${text}`);
}

// What a recorder takes from a selection: the monitor to capture and the
// crop in it, or the window.
function recording(selected) {
  if (selected.kind === 'window') return `capture window ${selected.window.sourceId} (${selected.window.owner.name})`;
  const { bounds, monitor } = selected;
  const crop = { x: bounds.x - monitor.bounds.x, y: bounds.y - monitor.bounds.y, width: bounds.width, height: bounds.height };
  return `capture screen ${monitor.name} at ${JSON.stringify(monitor.bounds)}, crop ${JSON.stringify(crop)}`;
}

async function main() {
  const shot = path.resolve(process.argv[2] || path.join(repoRoot, 'build', 'demo', 'region.png'));
  fs.mkdirSync(path.dirname(shot), { recursive: true });
  const tintaro = windowsPackage('tintaro');

  const monitors = await desktopMonitors();
  const target = monitors.find((m) => m.left < 0 || m.top < 0) ?? monitors.find((m) => m.primary);
  say(`${monitors.length} monitor(s); the picks go on the one at ${target.left},${target.top}`);

  const colors = await ColorFixture.start([
    { left: target.left + 80, top: target.top + 120, width: 420, height: 300, color: 'pattern' },
    { left: target.left + 560, top: target.top + 460, width: 200, height: 120, color: 'e0a020' },
  ]);
  const dir = scratchDir();
  const windows = await WindowsFixture.start([
    { state: 'normal', left: target.left + 560, top: target.top + 120, width: 360, height: 260, title: 'Demo recording target' },
  ], { dir, exeName: 'RecorderDemo.exe' });
  try {
    const velquist = windowsPackage('velquist');
    const [window] = velquist.getWindows([idOf(windows.handles[0])]);
    say(`window ${window.sourceId} "${window.title}" of ${window.owner.name}, frame ${JSON.stringify(window.frame)}`);
    const before = shot.replace(/\.png$/i, '') + '-before.png';
    await input.screenshot(before);
    say(`screenshot ${before}`);

    // A drag across the pattern, held for the screenshot.
    const from = { x: target.left + 140, y: target.top + 170 };
    const to = { x: target.left + 419, y: target.top + 349 };
    await moveCursor(colors, from);
    let pick = startRegionPick(tintaro);
    await overlayUp(colors, monitors);
    say('the overlay covers every monitor');
    await drag(colors, from, to, { release: false });
    // The overlay paints the drag's last move within a few frames.
    await sleep(400);
    await input.screenshot(shot);
    say(`screenshot ${shot} (mid-drag, ${to.x - from.x + 1} x ${to.y - from.y + 1})`);
    await input.timedInput([{ at: input.epochNow() + 150, op: 'up', button: 1 }]);
    let selected = await selection(pick);
    say(`dragged: ${JSON.stringify(selected)}`);
    say(recording(selected));
    await overlayGone(colors, monitors);

    // A click on the window of the other process.
    const f = window.frame;
    await moveCursor(colors, { x: f.x + 120, y: f.y + 100 });
    pick = startRegionPick(tintaro);
    await overlayUp(colors, monitors);
    await input.click(1);
    selected = await selection(pick);
    say(`clicked: ${JSON.stringify(selected.window)}`);
    say(recording(selected));
    await overlayGone(colors, monitors);

    // From 3 px outside the frame to 3 px inside its far corner: snapped.
    const outside = { x: f.x - 3, y: f.y - 3 };
    await moveCursor(colors, outside);
    pick = startRegionPick(tintaro);
    await overlayUp(colors, monitors);
    await drag(colors, outside, { x: f.x + f.width - 4, y: f.y + f.height - 4 });
    selected = await selection(pick);
    say(`snapped: ${JSON.stringify(selected.bounds)} (the frame: ${JSON.stringify(f)})`);
    say(recording(selected));
  } finally {
    await windows.close();
    await colors.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
