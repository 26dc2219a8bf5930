'use strict';
// wine-runs: scaled monitors
// What the picker shows and samples under Wine with Xvfb, driven by xdotool
// over fixture windows of known colors painted at physical pixels: the screen
// is copied before the mask goes up, the mask shows that copy, and every
// sample and the click carry the windows' true colors. Run at 96 DPI and, in
// a prefix of its own, at 144 (WINE_DPI=144 scripts/run-wine-tests.sh ...),
// where an unaware UI thread would see shrunken coordinates.
//
// Wine 8 starts every thread per-monitor aware and refuses per-monitor v2
// (-4, error 87); Wine 10, like Windows, starts node.exe's threads unaware and
// accepts v2. So on Wine 8 the unaware host is emulated (unaware-threads.node),
// a process cannot be declared v2 aware, and the picker's windows are made
// per-monitor (v1) aware; elsewhere node.exe itself is the unaware host and
// they are made per-monitor v2 aware (as creation-awareness.node records it
// in every process here). WINE_BED comes from scripts/wine-env.sh.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');

const input = require('../../support/input.js');
const { renamedHost } = require('../../support/host.js');
const { waitFor, withTimeout, sleep } = require('../../support/waits.js');
const { shownColors } = require('../../support/screenshots.js');
const { MASK_CLASS, startPick, waitForEvents, completion, moveTo, maskUnder, maskGone } = require('../../support/picking.js');
const { pickerDesk } = require('../../support/picker-desk.js');

const { windowsModulePath, windowsTestAddonPath } = require('../../modules.js');

const tintaroPath = windowsModulePath('tintaro');
const tintaro = require(tintaroPath);
const unawareThreadsPath = process.env.UNAWARE_THREADS_NODE || windowsTestAddonPath('unaware-threads');
const perMonitorV2ProcessPath = windowsTestAddonPath('per-monitor-v2-process');
const creationAwarenessPath = windowsTestAddonPath('creation-awareness');
const wine8 = (process.env.WINE_BED || '8') === '8';
const PICKER_AWARENESS = wine8 ? 'per-monitor' : 'per-monitor-v2';
process.dlopen({ exports: {} }, creationAwarenessPath);

// Apart, and far from the screen's right and bottom edges.
const WINDOWS = [
  { left: 160, top: 160, width: 240, height: 180, color: '123456' },
  { left: 600, top: 200, width: 200, height: 160, color: 'ff8000' },
];
const [FIRST, SECOND] = WINDOWS.map((w) => w.color);

const desk = pickerDesk(WINDOWS);

const centre = (index) => desk.fixture.windows[index].centre;

// The samples of a pick that went from the first window to the second: the
// first window's color, then the second's, nothing else and never back.
function assertTwoWindowSamples(hexes) {
  assert.ok(hexes.length >= 4, `enough samples: ${hexes}`);
  assert.ok(hexes.every((h) => h === FIRST || h === SECOND), `only the windows' colors: ${hexes}`);
  const switched = hexes.indexOf(SECOND);
  assert.ok(switched > 0, `the first window, then the second: ${hexes}`);
  assert.ok(hexes.slice(switched).every((h) => h === SECOND), `never back: ${hexes}`);
}

describe(`the screen under the mask (${process.env.WINE_DPI || 96} DPI prefix)`, () => {
  it('the fixture paints at physical pixels and the desktop runs at the prefix\'s scale', async () => {
    assert.equal(desk.dpi, Number(process.env.WINE_DPI || 96));
    assert.deepEqual(desk.fixture.windows.map((w) => w.read), [FIRST, SECOND], 'read back before any pick');
  });

  it('every sample and the click carry the true colors of two windows; the screen shows them under the mask', async () => {
    const a = centre(0);
    const b = centre(1);
    await moveTo(input, desk.fixture, a.x, a.y);
    const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true }));
    await maskUnder(desk.fixture, a.x, a.y);
    // The mask covers the whole monitor in the fixture's (physical) pixels.
    assert.deepEqual(await desk.fixture.find(MASK_CLASS), { visible: true, ...(await desk.fixture.monitor(a.x, a.y)) });
    assert.equal(await desk.fixture.awareness(MASK_CLASS), PICKER_AWARENESS);
    await waitForEvents(pick, pick.events.length + 3);

    // Under the mask the screen shows the windows: in the X screen itself and
    // to a screen DC.
    assert.deepEqual(await shownColors(input, [a, b]), [FIRST, SECOND]);
    assert.deepEqual([(await desk.fixture.at(a.x, a.y)).color, (await desk.fixture.at(b.x, b.y)).color], [FIRST, SECOND]);
    assert.equal((await desk.fixture.at(b.x, b.y)).className, MASK_CLASS);

    await moveTo(input, desk.fixture, b.x, b.y);
    await waitFor(() => pick.events.length && pick.events[pick.events.length - 1].hex === SECOND,
      { what: 'a sample of the second window' });
    await waitForEvents(pick, pick.events.length + 2);
    await moveTo(input, desk.fixture, b.x + 20, b.y - 20);
    await waitForEvents(pick, pick.events.length + 2);
    await input.click(1);
    await completion(pick);

    const events = pick.events.map(({ event, hex }) => ({ event, hex }));
    const click = events.pop();
    assert.deepEqual(click, { event: 'mouseClick', hex: SECOND });
    assert.ok(events.every((e) => e.event === 'mouseMove'));
    assertTwoWindowSamples(events.map((e) => e.hex));
    assert.deepEqual(pick.doneArgs, []);
    await maskGone(desk.fixture, 15000);
  });

  it('the preview shows the swatch and its text over the copy, beside the cursor', async () => {
    const a = centre(0);
    await moveTo(input, desk.fixture, a.x, a.y);
    const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true, showText: true }));
    await maskUnder(desk.fixture, a.x, a.y);
    await moveTo(input, desk.fixture, a.x + 4, a.y + 4);
    await waitForEvents(pick, pick.events.length + 3);
    const preview = await waitFor(async () => {
      const r = await desk.fixture.find('picker_color_win_cls');
      return r && r.visible ? r : null;
    }, { what: 'the preview' });
    // The swatch's inside (3 px in from the frame) shows the sampled color;
    // the copy shows around the preview.
    const [swatch, beside] = await shownColors(input, [
      { x: preview.left + 6, y: preview.top + 6 }, { x: preview.left - 10, y: preview.top + 6 }]);
    assert.equal(swatch, FIRST);
    assert.equal(beside, FIRST);
    await input.click(1);
    await completion(pick);
  });
});

describe('picks in other hosts', () => {
  // [name, host: () => [exe, ...libraries to load first], skip]
  const hosts = [
    wine8
      ? ['node.exe whose threads start DPI unaware (unaware-threads.node)', async () => [process.execPath, unawareThreadsPath]]
      : ['node.exe, whose threads start DPI unaware', async () => [process.execPath]],
    ['a renamed host (RecorderApp.exe)', async () => [await renamedHost('RecorderApp.exe')]],
    ['node.exe declared per-monitor v2 aware for the whole process (per-monitor-v2-process.node)',
      async () => [process.execPath, perMonitorV2ProcessPath], wine8 && 'Wine 8 refuses per-monitor v2'],
  ];
  for (const [name, host, skip] of hosts) {
    it(`${name}: true colors of both windows in every sample and the click`, { skip }, async () => {
      const [exe, ...first] = await host();
      const a = centre(0);
      const b = centre(1);
      await moveTo(input, desk.fixture, a.x, a.y);
      const args = [path.join(__dirname, 'support', 'screen-child.js'), tintaroPath, creationAwarenessPath, ...first];
      const child = spawn(exe, args, { stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
      const exited = new Promise((resolve) => child.once('close', resolve));
      const moves = () => (stderr.match(/^event mouseMove \S+/gm) || []).length;
      try {
        await waitFor(() => moves() >= 1, { timeout: 30000, what: `the child's first event: ${stderr}` });
        await maskUnder(desk.fixture, a.x, a.y);
        assert.equal(await desk.fixture.awareness(MASK_CLASS), PICKER_AWARENESS);
        const seen = moves();
        await waitFor(() => moves() >= seen + 3, { what: 'samples over the first window' });
        await moveTo(input, desk.fixture, b.x, b.y);
        await waitFor(() => stderr.trimEnd().endsWith(`event mouseMove ${SECOND}`), { what: 'a sample of the second window' });
        const later = moves();
        await waitFor(() => moves() >= later + 2, { what: 'more samples' });
        await input.click(1);
        assert.equal(await withTimeout(exited, 60000, 'the child to exit'), 0, stderr);
      } finally {
        if (child.exitCode === null) child.kill();
      }
      const lines = stderr.split(/\r?\n/).filter(Boolean);
      assert.equal(lines.pop(), 'done 0');
      assert.equal(lines.pop(), `event mouseClick ${SECOND}`);
      assertTwoWindowSamples(lines.map((l) => l.split(' ')[2]));
      await sleep(100);
    });
  }
});
