'use strict';
// wine-runs: monitors
// Whole picks of the Windows build under Wine with Xvfb, driven by real input
// (xdotool). All picks of the process run one after another in this file: the
// mask covers the screen, and only one pick can exist at a time.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { types } = require('node:util');

const input = require('../../support/input.js');
const { renamedHost } = require('../../support/host.js');
const { waitFor, withTimeout, sleep } = require('../../support/waits.js');
const { MASK_CLASS, PREVIEW_CLASS, startPick, waitForEvents, completion, moveTo, maskUnder, maskGone } = require('../../support/picking.js');
const { pickerDesk } = require('../../support/picker-desk.js');
const { windowsModulePath } = require('../../modules.js');

const tintaroPath = windowsModulePath('tintaro');
const tintaro = require(tintaroPath);

const WINDOWS = [
  { left: 200, top: 150, width: 240, height: 160, color: '123456' },
  { left: 600, top: 150, width: 160, height: 160, color: 'ff0000' },
];

// Every tick rewrites the pending record; a click comes a few ticks after the
// mask went up, so that it carries a sample taken with the mask on the screen.
const TICKS_AFTER_MASK_MS = 500;

const desk = pickerDesk(WINDOWS);

function area(index) {
  return desk.fixture.windows[index];
}

async function previewRect() {
  return desk.fixture.find(PREVIEW_CLASS);
}

// Polls the preview window until it has the expected rectangle (or the
// time-out), then compares.
async function expectPreviewAt(expected, ms = 10000) {
  let seen;
  const placed = () => seen && seen.visible && seen.left === expected.left && seen.top === expected.top &&
    seen.right === expected.right && seen.bottom === expected.bottom;
  await waitFor(async () => { seen = await previewRect(); return placed(); }, { timeout: ms, what: 'the preview at its place' })
    .catch(() => {});
  assert.deepEqual(seen, { visible: true, ...expected });
}

describe('a click over the mask', () => {
  for (const { name, button } of [
    { name: 'left', button: 1 },
    { name: 'right', button: 3 },
  ]) {
    it(`${name} button release reports the color shown under the cursor, then completes`, async () => {
      const { x, y } = area(0).centre;
      await moveTo(input, desk.fixture, x + (button === 1 ? 0 : 11), y);
      const pos = await desk.fixture.cursor();
      const pick = (desk.current = startPick(tintaro));
      assert.ok(types.isExternal(pick.handle), 'startTintaro returns an External');

      await maskUnder(desk.fixture, pos.x, pos.y);
      // The mask lies over the whole monitor of the cursor, topmost.
      const mask = await desk.fixture.find(MASK_CLASS);
      const monitor = await desk.fixture.monitor(pos.x, pos.y);
      assert.deepEqual(mask, { visible: true, ...monitor });

      await sleep(TICKS_AFTER_MASK_MS);
      // The mask shows the copy of the screen: the window, not black. The
      // click carries the sample of the last tick, taken there.
      const shown = (await desk.fixture.at(pos.x, pos.y)).color;
      assert.equal(shown, WINDOWS[0].color);
      await input.click(button);
      await completion(pick);

      assert.deepEqual(pick.events.map(({ event, hex }) => ({ event, hex })), [{ event: 'mouseClick', hex: shown }]);
      assert.deepEqual(pick.events[0].keys, ['event', 'hex']);
      assert.deepEqual(pick.doneArgs, []);
      assert.equal(pick.events[0].self, pick.doneThis, 'listener and completion share their this');
      assert.deepEqual(Object.keys(pick.doneThis), []);

      // Both windows are gone; the fixture is under the cursor again.
      await maskGone(desk.fixture, 15000);
      assert.equal(await desk.fixture.find(PREVIEW_CLASS), null);
      assert.equal((await desk.fixture.at(pos.x, pos.y)).className, 'color_fixture_cls');
    });
  }
});

describe('mouse-move events', () => {
  for (const index of [0, 1]) {
    it(`every sample, before and after the mask spreads, shows the window under the cursor (${WINDOWS[index].color})`, async () => {
      const { x, y } = area(index).centre;
      await moveTo(input, desk.fixture, x - 7, y + 3);
      const pos = await desk.fixture.cursor();
      const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true }));

      const [first] = await waitForEvents(pick, 1);
      assert.deepEqual({ event: first.event, hex: first.hex }, { event: 'mouseMove', hex: WINDOWS[index].color });

      await maskUnder(desk.fixture, pos.x, pos.y);
      // A few ticks later the screen shows what it shows for the rest of the
      // pick: the copy the mask paints, the window's own color.
      await waitForEvents(pick, pick.events.length + 3);
      const shown = (await desk.fixture.at(pos.x, pos.y)).color;
      assert.equal(shown, WINDOWS[index].color);
      // Ticks go on sampling at rest.
      await waitForEvents(pick, pick.events.length + 3);
      assert.equal(pick.events[pick.events.length - 1].hex, shown);

      await input.click(1);
      await completion(pick);
      const events = pick.events.map(({ event, hex }) => ({ event, hex }));
      const click = events.pop();
      assert.equal(click.event, 'mouseClick');
      assert.ok(events.every((e) => e.event === 'mouseMove'), 'only mouseMove events before the click');
      // The window's color in every sample.
      assert.ok(events.every((e) => e.hex === WINDOWS[index].color), JSON.stringify(events));
      assert.equal(click.hex, events[events.length - 1].hex, 'the click carries the last sample');
      assert.deepEqual(pick.doneArgs, []);
      await sleep(300);
      assert.equal(pick.eventsAfterDone, 0, 'nothing reaches the listener after the completion callback');
    });
  }
});

describe('Escape', () => {
  // input.key first gives the keyboard focus to the X window under the pointer,
  // as a focus-follows-mouse window manager would: here the mask.
  for (const onMouseMoveEnabled of [false, true]) {
    it(`ends the pick without a click event (onMouseMoveEnabled ${onMouseMoveEnabled}); other keys and the middle button do not`, async () => {
      const { x, y } = area(0).centre;
      await moveTo(input, desk.fixture, x + 20, y - 20);
      const pos = await desk.fixture.cursor();
      const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled }));
      await maskUnder(desk.fixture, pos.x, pos.y);

      // A middle click taken for a click would show as an event.
      await input.click(2);
      await input.key('a');
      if (onMouseMoveEnabled) {
        // Timer messages come only when no input is waiting: two ticks after
        // the key, both inputs have been handled.
        await waitForEvents(pick, pick.events.length + 2);
        assert.equal(pick.completed, false, 'the pick goes on after a middle click and another key');
      }
      await input.key('Escape');
      await completion(pick);
      assert.ok(pick.events.every((e) => e.event === 'mouseMove'), 'no click event');
      if (!onMouseMoveEnabled) assert.equal(pick.events.length, 0);
      assert.deepEqual(pick.doneArgs, []);
    });
  }

  // Escape reaches the mask only while it is the active window. Without a
  // window manager to move the focus, nothing but the module's own window
  // placement changes the active window here.
  it('still ends the pick after the preview has followed the mouse: placing the preview leaves the mask active', async () => {
    const { x, y } = area(0).centre;
    await moveTo(input, desk.fixture, x - 20, y + 20);
    const pos = await desk.fixture.cursor();
    const pick = (desk.current = startPick(tintaro));
    await maskUnder(desk.fixture, pos.x, pos.y);
    // A click activates the window under it; the middle button does nothing else.
    await input.click(2);
    await waitFor(async () => (await desk.fixture.foreground()) === MASK_CLASS, { what: 'the mask to be active' });
    await moveTo(input, desk.fixture, pos.x + 3, pos.y + 3);
    await expectPreviewAt({ left: pos.x + 18, top: pos.y + 8, right: pos.x + 68, bottom: pos.y + 58 });
    assert.equal(await desk.fixture.foreground(), MASK_CLASS);
    await input.key('Escape');
    await completion(pick);
    assert.equal(pick.events.length, 0);
  });
});

describe('one pick at a time', () => {
  it('refuses a pick while one runs, also from inside the completion callback; the next one starts', async () => {
    const { x, y } = area(0).centre;
    await moveTo(input, desk.fixture, x, y + 30);
    const pos = await desk.fixture.cursor();
    const pick = (desk.current = startPick(tintaro, undefined, {
      onDone: () => tintaro.startTintaro(() => {}, () => {}),
    }));
    assert.ok(types.isExternal(pick.handle));
    // Refused before its arguments are looked at: invalid ones do not throw.
    assert.equal(tintaro.startTintaro(1, 2, 'x'), undefined);
    await maskUnder(desk.fixture, pos.x, pos.y);
    assert.equal(tintaro.startTintaro(() => {}, () => {}), undefined);
    await input.click(1);
    await completion(pick);
    assert.equal(pick.insideDone, undefined, 'refused inside the completion callback');

    await new Promise((resolve) => setImmediate(resolve));
    const next = (desk.current = startPick(tintaro));
    assert.ok(types.isExternal(next.handle), 'a new pick starts once the last one is gone');
    assert.notEqual(next, pick);
    await maskUnder(desk.fixture, pos.x, pos.y);
    await input.click(1);
    await completion(next);
    assert.equal(next.events.length, 1);
    assert.notEqual(next.doneThis, pick.doneThis, 'each pick has its own receiver');
  });
});

describe('startTintaro called while it reads its own options', () => {
  const again = () => tintaro.startTintaro(() => {}, () => {});
  const cases = [
    ['a getter', (inner) => ({ get onMouseMoveEnabled() { inner.push(again()); return true; } })],
    ['a Proxy ownKeys trap', (inner) => new Proxy({ onMouseMoveEnabled: true }, {
      ownKeys(target) { inner.push(again()); return Reflect.ownKeys(target); },
    })],
  ];
  for (const [name, makeOptions] of cases) {
    it(`from ${name}: the inner call is refused, and the one pick runs to a normal end`, async () => {
      const { x, y } = area(1).centre;
      await moveTo(input, desk.fixture, x, y);
      const inner = [];
      const pick = (desk.current = startPick(tintaro, makeOptions(inner)));
      assert.ok(types.isExternal(pick.handle));
      assert.deepEqual(inner, [undefined]);
      await waitForEvents(pick, 2);
      await maskUnder(desk.fixture, x, y);
      await input.click(1);
      await completion(pick);
      assert.equal(pick.events[pick.events.length - 1].event, 'mouseClick');
      assert.deepEqual(pick.doneArgs, []);
      await new Promise((resolve) => setImmediate(resolve));
      const next = (desk.current = startPick(tintaro));
      assert.ok(types.isExternal(next.handle), 'the mark went with the pick');
      await maskUnder(desk.fixture, x, y);
      await input.click(1);
      await completion(next);
    });
  }
});

describe('the preview', () => {
  const cases = [
    { options: {}, size: () => ({ width: 50, height: 50 }) },
    { options: { previewSize: 9 }, size: () => ({ width: 10, height: 10 }) },
    { options: { previewSize: 120 }, size: () => ({ width: 120, height: 120 }) },
    {
      // The text mode sizes the window for its widest text in the
      // message font.
      options: { showText: true, previewSize: 200 },
      size: async () => {
        const text = await desk.fixture.widestNumberText();
        return { width: text.width + 10, height: text.height + 27 };
      },
    },
  ];
  for (const { options, size } of cases) {
    it(`follows the cursor on the side the last tick chose: ${JSON.stringify(options)}`, async () => {
      const { width, height } = await size();
      const { x, y } = area(0).centre;
      await moveTo(input, desk.fixture, x, y);
      const pick = (desk.current = startPick(tintaro, { ...options, onMouseMoveEnabled: true }));
      await waitForEvents(pick, 2);
      const monitor = await desk.fixture.monitor(x, y);

      // Far from the right and bottom edges: right of and below the cursor.
      // Near both: left of and above it. The side is decided at a tick and
      // applied at the next mouse move.
      const spots = [
        { x: x + 3, y: y + 2, right: true, below: true },
        { x: monitor.right - 60, y: monitor.bottom - 50, right: false, below: false },
        { x: monitor.right - 160, y: monitor.bottom - 150, right: true, below: true },
      ];
      for (const spot of spots) {
        await moveTo(input, desk.fixture, spot.x, spot.y);
        await waitForEvents(pick, pick.events.length + 2);
        await moveTo(input, desk.fixture, spot.x + 1, spot.y + 1);
        const cx = spot.x + 1;
        const cy = spot.y + 1;
        const left = spot.right ? cx + 15 : cx - width - 5;
        const top = spot.below ? cy + 5 : cy - height - 15;
        await expectPreviewAt({ left, top, right: left + width, bottom: top + height });
      }
      await input.click(1);
      await completion(pick);
    });
  }

  // The preview sits 15 px right of and 5 px below the cursor; a jump onto it
  // with a click at once puts the press and release on the preview before it
  // can step aside.
  async function pickWithPreviewBeside() {
    const { x, y } = area(0).centre;
    await moveTo(input, desk.fixture, x, y);
    const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true }));
    await waitForEvents(pick, 2);
    await maskUnder(desk.fixture, x, y);
    await moveTo(input, desk.fixture, x + 1, y + 1);
    await expectPreviewAt({ left: x + 16, top: y + 6, right: x + 66, bottom: y + 56 });
    return { pick, onto: { x: x + 36, y: y + 26 } };
  }

  it('a click right after a jump onto the preview ends the pick with "mouseClick"', async () => {
    const { pick, onto } = await pickWithPreviewBeside();
    await input.moveAndClick(onto.x, onto.y, 1);
    await completion(pick, 15000);
    assert.equal(pick.events[pick.events.length - 1].event, 'mouseClick');
    assert.deepEqual(pick.doneArgs, []);
  });

  // (A later tick would raise and activate the mask again; this checks that a
  // press there never leaves the keyboard with the preview. The layer's test
  // checks the activation itself, with no tick in between.)
  it('a press on the preview leaves the mask active, and Escape then ends the pick', async () => {
    const { pick, onto } = await pickWithPreviewBeside();
    // A middle click activates the mask under it and does nothing else.
    await input.click(2);
    await waitFor(async () => (await desk.fixture.foreground()) === MASK_CLASS, { what: 'the mask to be active' });
    await input.moveAndClick(onto.x, onto.y, 2);
    await sleep(500);
    assert.equal(await desk.fixture.foreground(), MASK_CLASS);
    await input.key('Escape');
    await completion(pick, 15000);
    assert.ok(pick.events.every((e) => e.event === 'mouseMove'));
  });

  it('is never shown with showPreview off, and is created with the size the last pick left', async () => {
    const { x, y } = area(0).centre;
    await moveTo(input, desk.fixture, x, y);
    const first = (desk.current = startPick(tintaro, { previewSize: 77, onMouseMoveEnabled: true }));
    await waitForEvents(first, 2);
    await moveTo(input, desk.fixture, x + 2, y + 2);
    await expectPreviewAt({ left: x + 17, top: y + 7, right: x + 94, bottom: y + 84 });
    await input.click(1);
    await completion(first);

    const second = (desk.current = startPick(tintaro, { showPreview: false, previewSize: 30, onMouseMoveEnabled: true }));
    await waitForEvents(second, 2);
    for (const [dx, dy] of [[5, 5], [40, 10]]) {
      await moveTo(input, desk.fixture, x + dx, y + dy);
      await waitForEvents(second, second.events.length + 2);
    }
    const preview = await previewRect();
    assert.equal(preview.visible, false);
    // Never moved: still the size at creation, which the first pick left.
    assert.deepEqual({ width: preview.right - preview.left, height: preview.bottom - preview.top }, { width: 77, height: 77 });
    await input.click(1);
    await completion(second);
  });
});

describe('a fresh process', () => {
  it('makes its first preview 75 by 45; a completion callback that throws is reported and the next pick starts', async () => {
    const { x, y } = area(1).centre;
    await moveTo(input, desk.fixture, x, y);
    const child = spawn(process.execPath, ['--force-node-api-uncaught-exceptions-policy=true',
      path.join(__dirname, 'support', 'first-pick-child.js'), tintaroPath], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => child.once('close', resolve));
    try {
      await waitFor(() => stderr.includes('started\n'), { timeout: 30000, what: `the child's pick: ${stderr}` });
      await maskUnder(desk.fixture, x, y);
      // Never shown (showPreview false), so it keeps the size it was made with.
      // It is made right after the mask is shown.
      const preview = await waitFor(() => desk.fixture.find(PREVIEW_CLASS), { what: 'the preview window' });
      assert.deepEqual({ width: preview.right - preview.left, height: preview.bottom - preview.top },
        { width: 75, height: 45 });
      await input.click(1);
      await waitFor(() => stderr.includes('next started\n'), { timeout: 30000, what: `the next pick: ${stderr}` });
      await maskUnder(desk.fixture, x, y);
      await input.click(1);
      assert.equal(await withTimeout(exited, 60000, 'the child to exit'), 0, stderr);
    } finally {
      if (child.exitCode === null) child.kill();
    }
    assert.deepEqual(stderr.split(/\r?\n/), ['started', 'uncaught completion callback failed', 'next started', 'next done', '']);
  });
});

describe('a pick in a child process', () => {
  for (const hostName of ['node.exe', 'RecorderApp.exe']) {
    it(`writes the progress lines in their order (host ${hostName})`, async () => {
      const exe = hostName === 'node.exe' ? process.execPath : await renamedHost(hostName);
      const { x, y } = area(1).centre;
      await moveTo(input, desk.fixture, x, y);
      const child = spawn(exe, [path.join(__dirname, 'support', 'pick-child.js'), tintaroPath], {
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let stdout = '';
      let stderr = '';
      child.stdout.setEncoding('utf8');
      child.stderr.setEncoding('utf8');
      child.stdout.on('data', (d) => { stdout += d; });
      child.stderr.on('data', (d) => { stderr += d; });
      const exited = new Promise((resolve) => child.once('close', resolve));
      try {
        // The child refuses a second pick at its first event and says so.
        await waitFor(() => stderr.includes('refused\n'), { timeout: 30000, what: `the child's first event: ${stderr}` });
        await maskUnder(desk.fixture, x, y);
        await input.click(1);
        assert.equal(await withTimeout(exited, 60000, 'the child to exit'), 0, stderr);
      } finally {
        if (child.exitCode === null) child.kill();
      }
      assert.deepEqual(stdout.split(/\r?\n/), [
        'StartTintaro Init',
        'StartTintaro called',
        'StartTintaro not busy',
        'StartTintaro before parsing params',
        'StartTintaro parsing a param 0',
        'StartTintaro parsing a param 1',
        'StartTintaro parsing a param 2',
        'StartTintaro create worker',
        'StartTintaro return worker',
        'Tintaro::Execute',
        'StartTintaro called',
        'Tintaro::Execute finished',
        'StartTintaro called',
        '',
      ]);
      assert.match(stderr, /^refused\r?\nevent mouseClick [0-9a-f]{6}\r?\ndone\r?\n$/);
    });
  }
});
