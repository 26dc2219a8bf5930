'use strict';
// How soon a pick's mask covers the cursor's monitor: from startTintaro to
// the mask's rectangle being that monitor's, shown (as the color fixture, a
// process of its own, reads it with GetWindowRect and IsWindowVisible), for
// picks started on each monitor in turn; beside it, from the start to the
// first "mouseMove" event, the first tick's sample.
//
//   node bench/mask-up.js --wine [--picks N] [--each]
//                                               the Windows build in the
//                                               Windows node.exe under Wine
//   WINE_MONITORS='1280x800+1024+0 1024x768+0+0 1600x900+2304+0' \
//     node bench/mask-up.js --wine              on three monitors
//
// Prints figures only; nothing is asserted (--each: every pick's figure). N
// defaults to 20. Build first
// (npm run build:win). The reading is polled through the fixture's pipe,
// which adds a round trip (about a millisecond) to each figure.

const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { repoRoot, argValue, stats, runUnderWine } = require('./support.js');

const PICKS = argValue('--picks', 20);

function printStats(label, values) {
  const s = stats(values);
  const f = (v) => v.toFixed(1).padStart(7);
  console.log(`  ${label.padEnd(50)} n=${String(s.n).padStart(3)}  min${f(s.min)}  median${f(s.median)}  worst${f(s.max)} ms`);
}

async function benchWindows() {
  const input = require(path.join(repoRoot, 'tests', 'support', 'input.js'));
  const { ColorFixture } = require(path.join(repoRoot, 'tests', 'support', 'color-fixture.js'));
  const {
    MASK_CLASS, startPick, waitForEvents, completion, moveTo, maskGone,
  } = require(path.join(repoRoot, 'tests', 'support', 'picking.js'));
  const { windowsModule } = require(path.join(repoRoot, 'tests', 'modules.js'));
  const tintaro = windowsModule('tintaro');

  const fixture = await ColorFixture.start([{ left: 10, top: 10, width: 40, height: 40, color: '123456' }]);
  try {
    const monitors = await fixture.monitors();
    console.log(`tintaro under Wine: the mask over the cursor's monitor (${monitors.length} monitor(s), ${PICKS} picks)`);
    const maskUp = [];
    const firstSample = [];
    for (let i = 0; i < PICKS; i++) {
      const m = monitors[i % monitors.length];
      const x = Math.floor((m.left + m.right) / 2) + (i % 7);
      const y = Math.floor((m.top + m.bottom) / 2);
      await moveTo(input, fixture, x, y);
      const t0 = performance.now();
      const pick = startPick(tintaro, { onMouseMoveEnabled: true, showPreview: false });
      for (;;) {
        const r = await fixture.find(MASK_CLASS);
        if (r && r.visible && r.left === m.left && r.top === m.top && r.right === m.right && r.bottom === m.bottom) break;
        if (performance.now() - t0 > 10000) throw new Error('the mask did not cover the cursor\'s monitor in 10 s');
      }
      maskUp.push(performance.now() - t0);
      const [first] = await waitForEvents(pick, 1);
      firstSample.push(first.at - t0);
      tintaro.stopTintaro();
      await completion(pick);
      await maskGone(fixture);
    }
    printStats('startTintaro -> mask covers the cursor\'s monitor', maskUp);
    if (process.argv.includes('--each')) console.log(`  each (ms): ${maskUp.map((v) => v.toFixed(0)).join(' ')}`);
    printStats('startTintaro -> first "mouseMove" (the first tick)', firstSample);
  } finally {
    await fixture.close();
  }
}

if (process.platform === 'win32') {
  // The module's progress lines go to standard output beside the figures.
  benchWindows().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
} else if (process.argv.includes('--wine')) {
  runUnderWine('mask-up.js');
} else {
  console.error('usage: node bench/mask-up.js --wine [--picks N]');
  process.exitCode = 2;
}
