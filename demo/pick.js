'use strict';
// A real pick of the Windows build, driven by scripted input: run by the
// Windows node.exe under Wine with an X display (Xvfb) and xdotool.
//
//   node.exe demo/pick.js [screenshot.png]      (default build/demo/pick.png)
//
// Shows color windows, starts a pick with showText and onMouseMoveEnabled on,
// moves over a window, takes screenshots while the preview shows, clicks, and
// prints every event and the completion. Screenshots: <name>-before.png (the
// windows, before the pick), <name>-early.png (just after the first tick, when
// the swatch may still show the first sample), <name>.png (a few ticks later).
// Under Wine with Xvfb the mask, which never paints, shows black, and every
// sample after the first reads that black.

const fs = require('node:fs');
const path = require('node:path');

const input = require('../tests/wine/support/input.js');
const { ColorFixture, waitFor, repoRoot } = require('../tests/wine/picker/support/color-fixture.js');
const { PREVIEW_CLASS, tintaroPath, startPick, waitForEvents, completion, moveTo, maskUnder } =
  require('../tests/wine/picker/support/picking.js');

const WINDOWS = [
  { left: 160, top: 140, width: 260, height: 180, color: '123456' },
  { left: 480, top: 140, width: 180, height: 180, color: 'ff8000' },
  { left: 720, top: 140, width: 180, height: 180, color: '20c040' },
];

const started = Date.now();
function say(text) {
  console.log(`${String(Date.now() - started).padStart(6)} ms  ${text}`);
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

    const tintaro = require(tintaroPath);
    const pick = startPick(tintaro, { showText: true, onMouseMoveEnabled: true });
    say(`startTintaro returned ${pick.handle === undefined ? 'undefined' : 'an External'}`);
    let printed = 0;
    const printer = setInterval(() => {
      while (printed < pick.events.length) {
        const e = pick.events[printed++];
        say(`event ${JSON.stringify({ event: e.event, hex: e.hex })} (+${e.at - started} ms)`);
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
    // Right after the first tick the swatch may still show the first sample;
    // from the next tick on it shows what the screen shows under the mask.
    const early = shot.replace(/\.png$/i, '') + '-early.png';
    await input.screenshot(early);
    say(`screenshot ${early}`);
    await waitForEvents(pick, pick.events.length + 2);
    await input.screenshot(shot);
    say(`screenshot ${shot}`);

    await input.click(1);
    say('clicked');
    await completion(pick);
    clearInterval(printer);
    while (printed < pick.events.length) {
      const e = pick.events[printed++];
      say(`event ${JSON.stringify({ event: e.event, hex: e.hex })} (+${e.at - started} ms)`);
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
