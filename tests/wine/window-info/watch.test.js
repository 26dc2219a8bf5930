'use strict';
// watchWindows and watchForeground in the Windows node.exe, following windows
// of windows-fixture.exe, a process that changes its own windows when told.
// Wine 10 delivers the geometry and foreground events; Wine 8 sends none of
// them (only EVENT_OBJECT_CREATE and focus), so there only what needs no
// event runs: the "closed" record of an id that names no window, close(),
// the signal, and the ends of the process and of a Worker. The forms of a
// window's id, the ids kept as given and the signals run on both beds, their
// records of changes on Wine 10 only.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { getEventListeners } = require('node:events');

const { WindowsFixture, scratchDir } = require('./support/windows-fixture.js');
const { windowsPackage } = require('../../modules.js');

const velquist = windowsPackage('velquist');

const WINE_BED = process.env.WINE_BED || '8';
const NO_EVENTS = WINE_BED === '8' ? 'Wine 8 sends no window geometry or foreground events' : false;
const RECORD_TIMEOUT_MS = 20000;
const EXIT_TIMEOUT_MS = 60000;
const idOf = (handle) => `window:${handle}:0`;
const childScript = path.join(__dirname, 'support', 'watch-child.js');

// Polls `condition` until it holds; fails after `timeout` ms.
async function until(condition, what, timeout = RECORD_TIMEOUT_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// A listener that keeps its records, each with a getWindows read of the same
// window taken in the listener, right after the record arrived.
function recorder() {
  const records = [];
  const listener = (record) => {
    const sourceId = record.sourceId ?? record.window?.sourceId;
    records.push({ record, read: sourceId ? velquist.getWindows([sourceId])[0] : null, at: performance.timeOrigin + performance.now() });
    kept.onRecord?.(records.at(-1));
  };
  // onRecord: called in the listener after each record is kept.
  const kept = { records, listener, onRecord: null };
  return kept;
}

// The record whose changes include `change`, once one has come after `from`.
function changeAfter(records, from, sourceId, change) {
  return records.slice(from).find((r) => r.record.sourceId === sourceId && r.record.changes.includes(change));
}

function startChild(scenario, sourceId) {
  const child = spawn(process.execPath, [childScript, scenario, sourceId], { stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { stderr: '' };
  child.stderr.setEncoding('utf8').on('data', (d) => { run.stderr += d; });
  child.stdout.resume();
  // 'close': the exit status once the child's output has been read to its end.
  run.exited = new Promise((resolve) => child.once('close', (status) => resolve(status)));
  run.said = (line) => until(() => run.stderr.split(/\r?\n/).includes(line), `"${line}" from the child: ${run.stderr}`, EXIT_TIMEOUT_MS);
  run.exit = () => Promise.race([run.exited, new Promise((_, reject) => setTimeout(() => {
    child.kill();
    reject(new Error(`the child did not exit: ${run.stderr}`));
  }, EXIT_TIMEOUT_MS))]);
  return run;
}

const WINDOWS = [
  { state: 'normal', left: 100, top: 100, width: 300, height: 200, title: 'followed' },
  { state: 'normal', left: 500, top: 150, width: 260, height: 180, title: 'beside' },
  { state: 'normal', left: 200, top: 400, width: 240, height: 160, title: 'closing' },
];

let dir;
let fixture;
before(async () => {
  dir = scratchDir();
  fixture = await WindowsFixture.start(WINDOWS, { dir, exeName: 'watched-app.exe' });
  // Wine without a window manager may still be placing the new windows.
  await fixture.stable([0, 1, 2], () => null);
});
after(async () => {
  if (fixture) await fixture.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

describe('watches that need no window event', () => {
  it('gives an id that names no window one "closed" record, and then ends', async () => {
    const { records, listener } = recorder();
    const watch = velquist.watchWindows(['window:0:0', 'screen:0'], listener);
    await until(() => records.length === 2, 'two closed records');
    assert.deepEqual(records.map((r) => r.record), [
      { sourceId: 'window:0:0', changes: ['closed'], window: null },
      { sourceId: 'screen:0', changes: ['closed'], window: null },
    ]);
    watch.close();
    watch.close();
  });

  it('sends nothing after close(), and nothing to a watch whose signal aborted', async () => {
    const closed = recorder();
    velquist.watchWindows(['window:0:0'], closed.listener).close();
    const controller = new AbortController();
    const aborted = recorder();
    velquist.watchWindows(['window:0:0'], aborted.listener, { signal: controller.signal });
    controller.abort();
    const before = recorder();
    velquist.watchWindows(['window:0:0'], before.listener, { signal: AbortSignal.abort() });
    // A later watch's record comes after anything the earlier ones could get.
    const later = recorder();
    velquist.watchWindows(['window:0:0'], later.listener);
    await until(() => later.records.length === 1, 'the later watch\'s record');
    assert.deepEqual([closed.records, aborted.records, before.records], [[], [], []]);
  });

  it('ends with process.exit() while watches are open', async () => {
    const run = startChild('exit-with-watch', idOf(fixture.handles[0]));
    await run.said('watching');
    assert.equal(await run.exit(), 7);
  });

  it('lets the process end once its watches are closed', async () => {
    const run = startChild('end-after-close', idOf(fixture.handles[0]));
    assert.equal(await run.exit(), 0, run.stderr);
    assert.match(run.stderr, /^closed$/m);
  });

  it('reports a throwing listener as uncaught, and goes on', async () => {
    const run = startChild('throwing-listener', 'window:0:0');
    await run.said('uncaught from the listener');
    await run.said('second closed');
    assert.equal(await run.exit(), 0, run.stderr);
  });

  it('survives a Worker terminated with open watches; the next watch works', async () => {
    const run = startChild('worker-terminated', idOf(fixture.handles[0]));
    await run.said('worker watching');
    await run.said('worker ended 1');
    await run.said('main closed');
    assert.equal(await run.exit(), 0, run.stderr);
  });
});

describe('following windows of another process', { skip: NO_EVENTS }, () => {
  const ids = () => fixture.handles.map(idOf);
  let watch;
  let windows;
  before(() => {
    windows = recorder();
    watch = velquist.watchWindows(ids(), windows.listener);
  });
  after(() => watch?.close());

  // Each change the fixture makes, the change kinds the record must name, and
  // the window state it leaves. The last record then equals a getWindows read
  // of the settled window.
  const STEPS = [
    ['moved', (f) => f.place(0, { left: 140, top: 120, width: 300, height: 200 }), ['moved']],
    ['resized', (f) => f.place(0, { left: 140, top: 120, width: 360, height: 240 }), ['resized']],
    ['minimized', (f) => f.setState(0, 'minimize'), ['minimized']],
    ['restored from minimized', (f) => f.setState(0, 'restore'), ['restored']],
    ['maximized', (f) => f.setState(0, 'maximize'), ['maximized']],
    ['restored from maximized', (f) => f.setState(0, 'restore'), ['restored']],
    ['hidden', (f) => f.setState(0, 'hide'), ['hidden']],
    ['shown', (f) => f.setState(0, 'show'), ['shown']],
  ];
  for (const [name, step, expected] of STEPS) {
    it(`records a window ${name}, as getWindows reads it`, async () => {
      const from = windows.records.length;
      await step(fixture);
      const sourceId = ids()[0];
      for (const change of expected) {
        await until(() => changeAfter(windows.records, from, sourceId, change), `a record with "${change}"`);
      }
      // Settled: the newest record equals what getWindows reads now.
      await until(() => {
        const mine = windows.records.filter((r) => r.record.sourceId === sourceId);
        return JSON.stringify(mine.at(-1).record.window) === JSON.stringify(velquist.getWindows([sourceId])[0]);
      }, 'the newest record to describe the window as it is');
      for (const { record, read } of windows.records.slice(from)) {
        assert.equal(record.sourceId, sourceId, 'records of the changed window only');
        assert.ok(record.changes.length > 0);
        assert.equal(record.window.sourceId, sourceId);
        assert.equal(record.window.owner.name, 'watched-app.exe');
        // Taken right after the record arrived: the same unless the window
        // was still changing, in which case a later record follows.
        if (JSON.stringify(record.window) !== JSON.stringify(read)) {
          assert.ok(windows.records.at(-1).record !== record, 'a record that differs from the read right after it is not the last');
        }
      }
    });
  }

  it('brings a new title, for which Wine sends no event, with the window\'s next event', async () => {
    const from = windows.records.length;
    const sourceId = ids()[0];
    await fixture.setTitle(0, 'retitled — ünïcode');
    const bounds = velquist.getWindows([sourceId])[0].bounds;
    await fixture.place(0, { left: bounds.x + 7, top: bounds.y, width: bounds.width, height: bounds.height });
    const record = await until(() => changeAfter(windows.records, from, sourceId, 'moved'), 'the record of the move');
    assert.deepEqual(record.record.changes, ['moved', 'title']);
    assert.equal(record.record.window.title, 'retitled — ünïcode');
  });

  it('follows a 60 Hz drag, each record a step of it in order, the last one where it ended', async () => {
    const sourceId = ids()[1];
    const start = velquist.getWindows([sourceId])[0].bounds;
    const from = windows.records.length;
    const steps = 60;
    await fixture.drag(1, { steps, dx: 3, dy: 1, periodMs: 16 });
    await until(() => windows.records.at(-1)?.record.window?.bounds.x === start.x + 3 * steps, 'the record of the last step');
    const moves = windows.records.slice(from).map((r) => {
      assert.deepEqual(r.record.changes, ['moved']);
      return r.record.window.bounds;
    });
    // Every record is a step of the drag (none in between, none out of order).
    assert.ok(moves.every((b, i) => (b.x - start.x) % 3 === 0 && b.y - start.y === (b.x - start.x) / 3 &&
      (i === 0 || b.x > moves[i - 1].x)), moves.map((b) => `${b.x},${b.y}`).join(' '));
    assert.ok(moves.length <= steps);
  });

  it('merges the records of a busy script: one for many moves, with the final state', async () => {
    const sourceId = ids()[1];
    const start = velquist.getWindows([sourceId])[0].bounds;
    const steps = 200;
    const end = start.x - steps;
    // The drag's first record makes the script thread busy, inside the
    // listener, until the platform shows the window where the drag ends: no
    // delivery can run meanwhile, however late that first record came.
    let busy = null;
    windows.onRecord = ({ record }) => {
      if (record.sourceId !== sourceId) return;
      windows.onRecord = null;
      busy = { after: windows.records.length, from: record.window.bounds.x, ended: false };
      const deadline = Date.now() + RECORD_TIMEOUT_MS;
      while (Date.now() < deadline) {
        if (velquist.getWindows([sourceId])[0].bounds.x === end) {
          busy.ended = true;
          break;
        }
      }
    };
    try {
      await fixture.drag(1, { steps, dx: -1, dy: 0, periodMs: 1 });
      await until(() => windows.records.at(-1)?.record.window?.bounds.x === end, 'the final record');
    } finally {
      windows.onRecord = null;
    }
    assert.ok(busy?.ended, 'the busy stretch saw the drag end');
    const merged = windows.records.slice(busy.after).filter((r) => r.record.sourceId === sourceId);
    const xs = merged.map((r) => r.record.window.bounds.x);
    // The busy stretch covered most of the drag, and what came after it is
    // one record (and at most one more that was already on its way).
    assert.ok(busy.from - end >= steps / 2, `the first record at ${busy.from}, the drag from ${start.x} to ${end}`);
    assert.ok(merged.length >= 1 && merged.length <= 2, `records at ${xs.join(' ')} after the busy stretch from ${busy.from}`);
    assert.deepEqual(merged.at(-1).record.window, velquist.getWindows([sourceId])[0]);
  });

  it('gives a closing window one "closed" record, its last, and goes on with the others', async () => {
    const sourceId = ids()[2];
    const from = windows.records.length;
    await fixture.destroy(2);
    const closed = await until(() => changeAfter(windows.records, from, sourceId, 'closed'), 'the closed record');
    assert.equal(closed.record.window, null);
    assert.equal(closed.record.changes.at(-1), 'closed');
    await fixture.place(1, { left: 480, top: 160, width: 260, height: 180 });
    await until(() => windows.records.at(-1)?.record.sourceId === ids()[1], 'a record of another window');
    assert.equal(windows.records.slice(windows.records.indexOf(closed) + 1).filter((r) => r.record.sourceId === sourceId).length, 0);
  });
});

describe('following the foreground window', { skip: NO_EVENTS }, () => {
  it('records each window brought to the front, as getWindows reads it', async () => {
    const { records, listener } = recorder();
    const watch = velquist.watchForeground(listener);
    try {
      // Start with a window that is not in front already: only changes are recorded.
      const front = velquist.getForegroundWindow()?.handle;
      const [a, b] = Number(fixture.handles[1]) === front ? [0, 1] : [1, 0];
      for (const index of [a, b, a]) {
        const from = records.length;
        const foreground = await fixture.front(index);
        assert.equal(foreground, Number(fixture.handles[index]));
        const seen = await until(() => records.slice(from).find((r) => r.record.window?.handle === foreground), `window ${index} in front`);
        assert.deepEqual(Object.keys(seen.record), ['window']);
        assert.deepEqual(seen.record.window, velquist.getWindows([idOf(foreground)])[0]);
      }
    } finally {
      watch.close();
    }
  });
});

describe('the forms of an id that getWindows takes', () => {
  // user32 (Wine's too, checked on both beds) takes a handle by its low 32
  // bits, and a uniqueness count of 0 or 0xFFFF (the upper 16 of them) as
  // "whatever window holds this slot of the handle table".
  const FORMS = [
    ['the full handle', (h) => `window:${h}:0`],
    ['the slot alone (uniqueness 0)', (h) => `window:${h & 0xFFFF}:0`],
    ['uniqueness 0xFFFF, sign-extended', (h) => `window:${(h & 0xFFFF) - 0x10000}:0`],
  ];
  let own;
  let handle;
  before(async () => {
    own = await WindowsFixture.start([{ state: 'normal', left: 300, top: 300, width: 200, height: 150, title: 'forms' }],
      { dir, exeName: 'forms-app.exe' });
    await own.stable([0], () => null);
    handle = Number(own.handles[0]);
  });
  after(async () => {
    if (own) await own.close();
  });

  it('getWindows reads the one window under each form; a wrong uniqueness count names none', () => {
    const reads = velquist.getWindows(FORMS.map(([, form]) => form(handle)));
    for (const [i, [name, form]] of FORMS.entries()) {
      assert.equal(reads[i]?.title, 'forms', name);
      assert.equal(reads[i].sourceId, form(handle));
    }
    assert.ok(handle >>> 16 !== 0, `a full handle has a uniqueness count: ${handle.toString(16)}`);
    assert.deepEqual(velquist.getWindows([`window:${handle + 0x20000}:0`]), [null]);
  });

  it('a watch of each form opens on the window (no "closed" at once); a wrong uniqueness count is closed at once', async () => {
    const { records, listener } = recorder();
    const watch = velquist.watchWindows([...FORMS.map(([, form]) => form(handle)), `window:${handle + 0x20000}:0`], listener);
    try {
      await until(() => records.length === 1, 'the record of the wrong form');
      assert.deepEqual(records[0].record, { sourceId: `window:${handle + 0x20000}:0`, changes: ['closed'], window: null });
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal(records.length, 1, 'nothing for the forms that name the window');
    } finally {
      watch.close();
    }
  });

  it('each form is followed: moved, as getWindows reads it, then closed, and the watch ends', { skip: NO_EVENTS }, async () => {
    const ids = FORMS.map(([, form]) => form(handle));
    const { records, listener } = recorder();
    velquist.watchWindows(ids, listener);
    await own.place(0, { left: 320, top: 310, width: 200, height: 150 });
    for (const sourceId of ids) {
      const moved = await until(() => changeAfter(records, 0, sourceId, 'moved'), `a "moved" record for ${sourceId}`);
      assert.equal(moved.record.window.sourceId, sourceId);
      assert.equal(moved.record.window.bounds.x, 320);
    }
    await own.destroy(0);
    for (const sourceId of ids) {
      await until(() => changeAfter(records, 0, sourceId, 'closed'), `the "closed" record of ${sourceId}`);
    }
  });
});

describe('ids kept as given, signals of the declared shape, names in errors', () => {
  it('sourceId is the id exactly as given, lone surrogates included, in getWindows and in the watch', async () => {
    const named = `window:${fixture.handles[0]}:\udc00`;
    const [read] = velquist.getWindows([named]);
    assert.equal(read.sourceId, named);
    const { records, listener } = recorder();
    const watch = velquist.watchWindows(['window:\ud800:0', named], listener);
    try {
      await until(() => records.length === 1, 'the "closed" record');
      assert.equal(records[0].record.sourceId, 'window:\ud800:0');
    } finally {
      watch.close();
    }
  });

  it('a watch that ended by itself has let go of its signal: twenty in a row leave no listener and no warning', async () => {
    const controller = new AbortController();
    const warnings = [];
    const onWarning = (warning) => warnings.push(warning.name);
    process.on('warning', onWarning);
    try {
      for (let i = 0; i < 20; i++) {
        const { records, listener } = recorder();
        velquist.watchWindows(['window:0:0'], listener, { signal: controller.signal });
        await until(() => records.length === 1, `the "closed" record of watch ${i + 1}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
      assert.equal(getEventListeners(controller.signal, 'abort').length, 0);
      assert.deepEqual(warnings, []);
    } finally {
      process.off('warning', onWarning);
    }
  });

  it('takes a signal of the declared shape, and lets go of it', async () => {
    const listeners = new Set();
    const signal = {
      aborted: false,
      addEventListener: (type, fn) => listeners.add(fn),
      removeEventListener: (type, fn) => listeners.delete(fn),
    };
    const { records, listener } = recorder();
    velquist.watchWindows([idOf(fixture.handles[0])], listener, { signal });
    velquist.watchForeground(() => {}, { signal });
    assert.equal(listeners.size, 2);
    for (const fn of [...listeners]) fn();
    assert.equal(listeners.size, 0);
    velquist.watchWindows(['window:0:0'], listener, { signal });
    await until(() => records.length === 1, 'the "closed" record');
    assert.equal(listeners.size, 0);
  });

  it('names watchWindows and getWindows in errors, and takes each id as first read', async () => {
    class Odd extends Array {
      static get [Symbol.species]() { return Object; }
    }
    let reads = 0;
    const changing = [];
    Object.defineProperty(changing, 0, { enumerable: true, get: () => (reads++ === 0 ? 'window:0:0' : 7) });
    const { records, listener } = recorder();
    velquist.watchWindows(Odd.from(['window:0:0']), listener);
    velquist.watchWindows(changing, listener);
    await until(() => records.length === 2, 'two "closed" records');
    assert.deepEqual(records.map((r) => r.record.sourceId), ['window:0:0', 'window:0:0']);
    assert.throws(() => velquist.getWindows(Odd.from([7])), { message: 'getWindows: sourceIds[0] must be a string, not number' });
  });
});
