'use strict';
// wine-runs: monitors-only
// A display change during a pick, under Wine on several monitors
// (WINE_MONITORS): with the mask up, a monitor is switched off with xrandr,
// then another is attached at its place. Nothing crashes or hangs, the pick
// goes on over the monitors that remain, no sample comes from the monitor
// that went (nor from its copy where the new one is), and listMonitors
// answers each new layout.

const { describe, it, after } = require('node:test');
const assert = require('node:assert/strict');

const input = require('../../support/input.js');
const { waitFor } = require('../../support/waits.js');
const { screenImage } = require('../../support/screenshots.js');
const { MASK_CLASS, startPick, waitForEvents, completion, moveTo, maskUnder, maskGone } = require('../../support/picking.js');
const { pickerDesk } = require('../../support/picker-desk.js');
const { monitorsOfRun, rootLayout, contains } = require('../../support/monitor-layout.js');
const { windowsModulePath, windowsPackage } = require('../../modules.js');

const tintaro = require(windowsModulePath('tintaro'));
const velquist = windowsPackage('velquist');

const MONITORS = monitorsOfRun();
// The last monitor goes, and comes back.
const GONE = MONITORS.at(-1);
// A window of its own color on every monitor.
const COLORS = ['3c6f2a', '5e1f8a', '40c0c0', 'a05030'].slice(0, MONITORS.length);
const WINDOWS = MONITORS.map((m, i) => ({ left: m.left + 50, top: m.top + 50, width: 400, height: 300, color: COLORS[i] }));
const inWindow = (i) => ({ x: WINDOWS[i].left + 100, y: WINDOWS[i].top + 100 });
const listed = () => velquist.listMonitors().map((m) => `${m.bounds.x},${m.bounds.y},${m.bounds.width},${m.bounds.height}`).sort();
const expected = (monitors) => monitors.map((m) => `${m.left},${m.top},${m.right - m.left},${m.bottom - m.top}`).sort();

const desk = pickerDesk(WINDOWS);

after(async () => {
  // Later files on this display find the run's own layout.
  await input.monitorLayout(rootLayout(MONITORS)).catch(() => {});
});

async function layoutBecomes(t, layout, monitors, what) {
  const changedAt = Date.now();
  await input.monitorLayout(rootLayout(layout));
  await waitFor(() => JSON.stringify(listed()) === JSON.stringify(expected(monitors)), { what: `listMonitors ${what}` });
  t.diagnostic(`listMonitors ${what} ${Date.now() - changedAt} ms after xrandr`);
}

describe('a display change during a pick', () => {
  it('goes on over the monitors that remain; nothing comes from the monitor that went', async (t) => {
    await moveTo(input, desk.fixture, inWindow(0).x, inWindow(0).y);
    const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true }));
    await maskUnder(desk.fixture, inWindow(0).x, inWindow(0).y);
    await waitForEvents(pick, 2);

    await layoutBecomes(t, [...MONITORS.slice(0, -1), 'off'], MONITORS.slice(0, -1), 'without the monitor switched off');
    // Where the monitor was, the pointer cannot go: it lands on one that
    // remains, and the samples go on there.
    await input.mouseMove(inWindow(MONITORS.length - 1).x, inWindow(MONITORS.length - 1).y);
    await waitForEvents(pick, pick.events.length + 3);
    const cursor = await desk.fixture.cursor();
    assert.ok(!contains(GONE, cursor.x, cursor.y), `the cursor is on a monitor that remains: ${JSON.stringify(cursor)}`);

    await layoutBecomes(t, MONITORS, MONITORS, 'with a monitor attached where it was');
    const there = inWindow(MONITORS.length - 1);
    await moveTo(input, desk.fixture, there.x, there.y);
    await maskUnder(desk.fixture, there.x, there.y);
    const { primary, ...rect } = GONE;
    assert.deepEqual(await desk.fixture.find(MASK_CLASS), { visible: true, ...rect });
    // The mask shows nothing of the copy of the monitor that went: black.
    await waitFor(async () => (await screenImage(input)).color(there.x, there.y) === '000000',
      { what: 'black on the monitor attached during the pick' }).catch(async (error) => {
      t.diagnostic(`shown there: ${(await screenImage(input)).color(there.x, there.y)}, last samples ${pick.events.slice(-3).map((e) => e.hex)}`);
      throw error;
    });
    const whileThere = pick.events.length;

    // Back over the first window: its color again, and in between nothing.
    await moveTo(input, desk.fixture, inWindow(0).x, inWindow(0).y);
    await maskUnder(desk.fixture, inWindow(0).x, inWindow(0).y);
    await waitFor(() => pick.events.length > whileThere && pick.events.at(-1).hex === COLORS[0],
      { what: 'a sample of the first window' });
    assert.deepEqual(pick.events.slice(whileThere).filter((e) => e.hex !== COLORS[0]), [],
      'no sample while the cursor was on the monitor attached');
    assert.equal(pick.events.some((e) => e.hex === COLORS.at(-1)), false, 'no sample of the window on the monitor that went');

    await input.click(1);
    await completion(pick);
    assert.deepEqual(pick.events.filter((e) => e.event === 'mouseClick').map((e) => e.hex), [COLORS[0]]);
    assert.deepEqual(pick.doneArgs, []);
    await maskGone(desk.fixture);
  });
});
