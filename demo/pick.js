'use strict';
// A real pick of the Windows build, driven by scripted input: run by the
// Windows node.exe under Wine with an X display and xdotool, on one monitor
// (Xvfb) or on several (WINE_MONITORS, scripts/with-monitors.sh; npm run demo
// uses three, one left of the primary).
//
//   node.exe demo/pick.js [screenshot.png]      (default build/demo/pick.png)
//
// Shows color windows and a pattern window (every pixel differs from its
// neighbours), starts a pick with showText, the magnifier (8 times, in a
// 96-pixel preview) and onMouseMoveEnabled on, moves over two of the windows
// and the pattern, takes screenshots while the preview shows, clicks, and
// prints every event and the completion. Screenshots: <name>-before.png (the
// windows, before the pick), <name>-early.png (just after the first tick),
// <name>.png (over the pattern, a few ticks later: the magnifier shows its
// pixels as 8 by 8 squares, the sampled one outlined). On several monitors
// the pick then goes over to a pattern on a monitor at negative coordinates
// (left of or above the primary), where <name>.png shows the mask and the
// preview. The mask shows the copy of the screen taken when the pick
// started, so the screenshots show the desktop under it, and the events
// carry the windows' own colors.

const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');

const input = require('../tests/support/input.js');
const { ColorFixture, repoRoot } = require('../tests/support/color-fixture.js');
const { waitFor } = require('../tests/support/waits.js');
const { shownColors } = require('../tests/support/screenshots.js');
const { PREVIEW_CLASS, startPick, waitForEvents, completion, moveTo, maskUnder } =
  require('../tests/support/picking.js');
const { monitorsOfRun } = require('../tests/support/monitor-layout.js');
const { windowsModule } = require('../tests/modules.js');

// A monitor left of or above the primary, where the run has several.
const elsewhere = process.env.WINE_MONITORS ? monitorsOfRun().find((m) => m.left < 0 || m.top < 0) : undefined;
const WINDOWS = [
  { left: 160, top: 140, width: 260, height: 180, color: '123456' },
  { left: 480, top: 140, width: 180, height: 180, color: 'ff8000' },
  { left: 720, top: 140, width: 180, height: 180, color: '20c040' },
  { left: 480, top: 380, width: 120, height: 120, color: 'pattern' },
  ...(elsewhere ? [
    { left: elsewhere.left + 200, top: elsewhere.top + 200, width: 300, height: 200, color: '8040c0' },
    { left: elsewhere.left + 560, top: elsewhere.top + 260, width: 120, height: 120, color: 'pattern' },
  ] : []),
];

// Event times are performance.now() values (tests/support/picking.js).
const started = performance.now();
const sinceStart = (at) => Math.round(at - started);
function say(text) {
  console.log(`${String(sinceStart(performance.now())).padStart(6)} ms  ${text}`);
}

async function main() {
  const shot = path.resolve(process.argv[2] || path.join(repoRoot, 'build', 'demo', 'pick.png'));
  fs.mkdirSync(path.dirname(shot), { recursive: true });

  const fixture = await ColorFixture.start(WINDOWS);
  try {
    for (const w of fixture.windows) {
      say(`window ${w.color} at ${w.left},${w.top}-${w.right},${w.bottom}, screen reads ${w.read}`);
    }
    const target = fixture.windows[0].centre;
    await moveTo(input, fixture, target.x, target.y);
    say(`cursor at ${target.x},${target.y}`);
    const before = shot.replace(/\.png$/i, '') + '-before.png';
    await input.screenshot(before);
    say(`screenshot ${before}`);

    const tintaro = windowsModule('tintaro');
    const pick = startPick(tintaro, { showText: true, onMouseMoveEnabled: true, magnifier: 8, previewSize: 96 });
    say(`startTintaro returned ${pick.handle === undefined ? 'undefined' : 'an External'}`);
    let printed = 0;
    const printer = setInterval(() => {
      while (printed < pick.events.length) {
        const e = pick.events[printed++];
        say(`event ${JSON.stringify({ event: e.event, hex: e.hex })} (+${sinceStart(e.at)} ms)`);
      }
    }, 20);

    await waitForEvents(pick, 1);
    await maskUnder(fixture, target.x, target.y);
    say('the mask covers the monitor');
    // A move over the mask shows the preview beside the cursor.
    await moveTo(input, fixture, target.x + 8, target.y + 4);
    const preview = await waitFor(async () => {
      const r = await fixture.find(PREVIEW_CLASS);
      return r && r.visible ? r : null;
    }, { what: 'the preview' });
    say(`preview at ${preview.left},${preview.top}-${preview.right},${preview.bottom}`);
    const early = shot.replace(/\.png$/i, '') + '-early.png';
    await input.screenshot(early);
    say(`screenshot ${early}`);
    const centres = fixture.windows.slice(0, 3).map((w) => w.centre);
    const shown = await shownColors(input, centres);
    say(`under the mask the screen shows ${shown.join(', ')} at the windows' centres`);
    // Over to the second window: the samples follow.
    const second = fixture.windows[1].centre;
    await moveTo(input, fixture, second.x, second.y);
    await waitForEvents(pick, pick.events.length + 3);
    await moveTo(input, fixture, second.x + 6, second.y + 3);
    await waitForEvents(pick, pick.events.length + 2);
    // Over the pattern, where the magnifier shows every pixel.
    const pattern = fixture.windows[3].centre;
    await moveTo(input, fixture, pattern.x, pattern.y);
    await waitForEvents(pick, pick.events.length + 3);
    await moveTo(input, fixture, pattern.x + 1, pattern.y);
    await waitForEvents(pick, pick.events.length + 2);
    if (elsewhere) {
      // Over to the other monitor: the mask follows at the next tick, and
      // the preview with it.
      const there = fixture.windows[4].centre;
      await moveTo(input, fixture, there.x, there.y);
      await maskUnder(fixture, there.x, there.y);
      say(`the mask covers the monitor at ${elsewhere.left},${elsewhere.top}`);
      await waitForEvents(pick, pick.events.length + 3);
      const otherPattern = fixture.windows[5].centre;
      await moveTo(input, fixture, otherPattern.x, otherPattern.y);
      await waitForEvents(pick, pick.events.length + 3);
      await moveTo(input, fixture, otherPattern.x + 1, otherPattern.y);
      await waitForEvents(pick, pick.events.length + 2);
      const moved = await fixture.find(PREVIEW_CLASS);
      say(`preview at ${moved.left},${moved.top}-${moved.right},${moved.bottom}`);
    }
    await input.screenshot(shot);
    say(`screenshot ${shot}`);

    await input.click(1);
    say('clicked');
    await completion(pick);
    clearInterval(printer);
    while (printed < pick.events.length) {
      const e = pick.events[printed++];
      say(`event ${JSON.stringify({ event: e.event, hex: e.hex })} (+${sinceStart(e.at)} ms)`);
    }
    say(`completion callback, ${pick.doneArgs.length} argument(s)`);
  } finally {
    await fixture.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
