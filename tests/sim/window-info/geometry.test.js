'use strict';
// Window geometry through the package layer (getWindows, listWindows,
// getForegroundWindow, listMonitors) on the simulated desktop: physical pixels
// in any host awareness, the visible frame, the restored rectangle, cloaking,
// the fallback of each failing call, and windows that close during a call.

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');

const { sim } = require('./support/load.js');
const { simPackage } = require('../../modules.js');
const { idOf } = require('../../support/source-ids.js');

const api = simPackage('velquist');

const WS_EX_TOOLWINDOW = 0x80;
const WS_EX_APPWINDOW = 0x40000;
const DWM_CLOAKED_SHELL = 2;
const APP = '\\Device\\HarddiskVolume3\\Program Files\\Recorder\\app.exe';

const rect = (left, top, right, bottom) => ({ left, top, right, bottom });
const box = (r) => ({ x: r.left, y: r.top, width: r.right - r.left, height: r.bottom - r.top });

function windowOf(desc = {}) {
  return sim.createWindow({ pid: 4200, className: 'App_cls', title: 'Recorder', rect: rect(100, 120, 500, 420), ...desc });
}

// The record the layer must give for a simulated window, from the desktop's
// own state: `monitor` is the monitor entry of sim.monitors() that holds it.
function expected(handle, { monitor, restored, owner = { pid: 4200, name: 'app.exe' } } = {}) {
  const w = sim.getWindow(handle);
  const m = monitor ?? sim.monitors()[0];
  return {
    sourceId: idOf(handle),
    handle,
    title: w.title,
    className: w.className,
    bounds: box(w.rect),
    frame: box(w.frame),
    restored: restored ?? box(w.restored),
    maximized: w.maximized,
    minimized: w.minimized,
    visible: w.visible,
    cloaked: w.cloaked !== 0,
    monitor: {
      bounds: box(m), workArea: box(m.work), dpi: m.dpi, scale: m.dpi / 96, primary: m.primary, name: m.name,
    },
    owner,
  };
}

beforeEach(() => {
  sim.reset();
  sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080, work: rect(0, 0, 1920, 1040) }]);
  sim.setDpi({ dpi: 96 });
  sim.setProcess({ pid: 4200, imagePath: APP });
});

describe('getWindows', () => {
  const kinds = [
    ['a normal window', {}],
    ['a maximized window, whose visible frame lies inside its resize borders',
      { rect: rect(-8, -8, 1928, 1048), maximized: true, frame: rect(0, 0, 1920, 1040), restored: rect(200, 150, 1000, 750) }],
    ['a minimized window with its restored rectangle',
      { rect: rect(-32000, -32000, -31840, -31976), minimized: true, restored: rect(300, 200, 940, 680) }],
    ['a hidden window', { visible: false }],
    ['a tool window, whose placement is in screen coordinates', { exStyle: WS_EX_TOOLWINDOW }],
    ['an untitled window', { title: '' }],
    ['a title outside ASCII', { title: 'Écran — 録画 🎥', className: 'Fenêtre_cls' }],
    ['a window cloaked by the shell', { cloaked: DWM_CLOAKED_SHELL }],
  ];
  for (const [what, desc] of kinds) {
    it(`gives every field of ${what} as the desktop holds it`, () => {
      const handle = windowOf(desc);
      assert.deepEqual(api.getWindows([idOf(handle)]), [expected(handle)]);
    });
  }

  it('gives a record or null per id, in the order given', () => {
    const a = windowOf({ title: 'A' });
    const b = windowOf({ title: 'B' });
    const gone = windowOf();
    sim.destroyWindow(gone);
    const ids = [idOf(b), 'screen:0', idOf(gone), `window:${a}:7`, 'window:0:0', 'a:b:c:d', idOf(b)];
    const records = api.getWindows(ids);
    assert.deepEqual(records.map((r) => r && r.sourceId), [ids[0], null, null, ids[3], null, null, ids[6]]);
    assert.deepEqual(records.map((r) => r && r.title), ['B', null, null, 'A', null, null, 'B']);
    assert.deepEqual(api.getWindows([]), []);
  });

  it('reads the handle as getWindowInfoLists does: the middle field, atoi-style', () => {
    const handle = windowOf();
    const [record] = api.getWindows([`screen: ${handle}xyz:1`]);
    assert.equal(record.handle, handle);
    assert.equal(record.sourceId, `screen: ${handle}xyz:1`);
  });

  it('names the owner as getWindowInfoLists does, "unknown" when the process cannot be opened', () => {
    sim.setProcess({ pid: 4300, imagePath: '\\Device\\X\\System', accessDenied: true });
    const handle = windowOf({ pid: 4300 });
    assert.deepEqual(api.getWindows([idOf(handle)])[0].owner, { pid: 4300, name: 'unknown' });
  });

  const wrong = [
    ['JSON text', '["window:1:0"]', /^getWindows: sourceIds must be an array of strings$/],
    ['no argument', undefined, /^getWindows: sourceIds must be an array of strings$/],
    ['a number among the ids', ['window:1:0', 7], /^getWindows: sourceIds\[1\] must be a string, not number$/],
    ['null among the ids', [null], /^getWindows: sourceIds\[0\] must be a string, not null$/],
  ];
  for (const [what, value, message] of wrong) {
    it(`throws a TypeError naming the argument for ${what}, asking the platform nothing`, () => {
      sim.clearCallLog();
      assert.throws(() => api.getWindows(value), (error) => error instanceof TypeError && message.test(error.message) && error.code === 'ERR_INVALID_ARG_TYPE');
      assert.deepEqual(sim.callLog({}), []);
    });
  }
});

describe('physical pixels whatever the host awareness', () => {
  // Three scales, one monitor left of and above the primary.
  const monitors = [
    { left: -2880, top: -200, right: 0, bottom: 1420, work: rect(-2880, -200, 0, 1380), dpi: 144 },
    { left: 0, top: 0, right: 1920, bottom: 1080, work: rect(0, 40, 1920, 1080), primary: true, dpi: 96 },
    { left: 1920, top: -300, right: 5760, bottom: 1860, work: rect(1920, -300, 5760, 1800), dpi: 192 },
  ];
  // A window on each, the last one's frame inside it.
  const windows = [
    [{ rect: rect(-2000, 100, -500, 1000), frame: rect(-1993, 100, -507, 993) }, 0],
    [{ rect: rect(300, 150, 1500, 750) }, 1],
    [{ rect: rect(2400, -200, 5000, 1500), frame: rect(2414, -200, 4986, 1486) }, 2],
  ];
  const hosts = [
    ['an unaware host with both per-monitor contexts', { processAwareness: 'unaware', threadCall: 'v2' }, -4],
    ['an unaware host where only the first per-monitor context is accepted', { processAwareness: 'unaware', threadCall: 'v1' }, -3],
    ['a per-monitor aware host', { processAwareness: 'perMonitorV2', threadCall: 'v2' }, -4],
  ];
  for (const [what, settings, context] of hosts) {
    it(`in ${what}, and the thread's context comes back`, () => {
      sim.setMonitors(monitors);
      sim.setDpi({ dpi: 144, ...settings });
      const handles = windows.map(([desc]) => windowOf(desc));
      const tid = sim.currentThreadId();
      const before = sim.threadDpiAwareness(tid);
      sim.clearCallLog();
      const records = api.getWindows(handles.map(idOf));
      const monitorOf = (i) => sim.monitors().find((m) => m.left === monitors[i].left && m.top === monitors[i].top);
      assert.deepEqual(records, windows.map(([, on], i) => expected(handles[i], { monitor: monitorOf(on) })));
      assert.deepEqual(api.listMonitors(), sim.monitors().map((m) => ({
        bounds: box(m), workArea: box(m.work), dpi: m.dpi, scale: m.dpi / 96, primary: m.primary, name: m.name,
      })));
      assert.equal(sim.threadDpiAwareness(tid), before);
      const contexts = sim.callLog({ api: 'SetThreadDpiAwarenessContext' }).map((c) => c.args.context);
      assert.equal(contexts.includes(context), true, JSON.stringify(contexts));
    });
  }

  it('stays in the host\'s own context where the platform has no per-thread call', () => {
    sim.setDpi({ dpi: 144, processAwareness: 'unaware', threadCall: 'none' });
    const handle = windowOf({ rect: rect(300, 150, 1500, 750) });
    const [record] = api.getWindows([idOf(handle)]);
    assert.deepEqual(record.bounds, { x: 200, y: 100, width: 800, height: 400 });
    assert.equal(record.monitor.dpi, 96);
  });
});

describe('the restored rectangle', () => {
  beforeEach(() => {
    // A taskbar along the top: workspace coordinates start 40 pixels down.
    sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080, work: rect(0, 40, 1920, 1080) }]);
  });

  it('is in screen coordinates for a minimized window, its placement being relative to the work area', () => {
    const handle = windowOf({ rect: rect(-32000, -32000, -31840, -31976), minimized: true, restored: rect(300, 200, 940, 680) });
    assert.deepEqual(api.getWindows([idOf(handle)])[0].restored, { x: 300, y: 200, width: 640, height: 480 });
  });

  it('is in screen coordinates for a tool window too, whose placement is already', () => {
    const handle = windowOf({ exStyle: WS_EX_TOOLWINDOW, restored: rect(50, 60, 250, 160) });
    assert.deepEqual(api.getWindows([idOf(handle)])[0].restored, { x: 50, y: 60, width: 200, height: 100 });
  });

  // [state, its current rectangle]
  const current = [
    ['minimized', rect(-32000, -32000, -31840, -31976)],
    ['maximized', rect(-8, 32, 1928, 1088)],
  ];
  for (const [state, r] of current) {
    it(`is the window rectangle when the placement of a ${state} window gives back its current one`, () => {
      const handle = windowOf({ rect: r, [state]: true, restored: r });
      const [record] = api.getWindows([idOf(handle)]);
      assert.deepEqual(record.restored, box(r));
      assert.deepEqual(record.restored, record.bounds);
    });
  }
});

describe('monitors', () => {
  it('lists each with its work area, DPI and scale, a monitor at negative coordinates included', () => {
    sim.setMonitors([
      { left: 0, top: 0, right: 2560, bottom: 1440, work: rect(0, 0, 2560, 1400), primary: true, dpi: 120 },
      { left: -1920, top: -300, right: 0, bottom: 780, work: rect(-1920, -300, 0, 740), dpi: 96 },
    ]);
    assert.deepEqual(api.listMonitors(), [
      { bounds: { x: 0, y: 0, width: 2560, height: 1440 }, workArea: { x: 0, y: 0, width: 2560, height: 1400 }, dpi: 120, scale: 1.25, primary: true, name: '\\\\.\\DISPLAY1' },
      { bounds: { x: -1920, y: -300, width: 1920, height: 1080 }, workArea: { x: -1920, y: -300, width: 1920, height: 1040 }, dpi: 96, scale: 1, primary: false, name: '\\\\.\\DISPLAY2' },
    ]);
  });

  it('names each by its szDevice, whatever its place in the list; an empty one as ""', () => {
    const names = [
      '\\\\.\\DISPLAY2',
      '\\\\.\\DISPLAY1',
      '',
      // The whole array but its terminator, beyond the ASCII range.
      '\\\\.\\Ärger-Monitor-0123456789abc',
    ];
    assert.equal(names[3].length, 31);
    sim.setMonitors(names.map((name, i) => ({ left: i * 1000, top: 0, right: i * 1000 + 1000, bottom: 800, primary: i === 0, name })));
    assert.deepEqual(api.listMonitors().map((m) => [m.bounds.x, m.name]), names.map((name, i) => [i * 1000, name]));
    const onEach = names.map((_, i) => windowOf({ rect: rect(i * 1000 + 100, 100, i * 1000 + 500, 400) }));
    assert.deepEqual(api.getWindows(onEach.map(idOf)).map((r) => r.monitor.name), names);
  });

  it('the simulation refuses a device name szDevice cannot hold with its terminator', () => {
    const monitor = { left: 0, top: 0, right: 1920, bottom: 1080 };
    assert.throws(() => sim.setMonitors([{ ...monitor, name: 'x'.repeat(32) }]), /at most 31/);
    assert.throws(() => sim.setMonitors([{ ...monitor, name: 1 }]), /a string for 'name'/);
  });

  it('gives a window the monitor that holds most of it, and a minimized one that of its restored rectangle', () => {
    sim.setMonitors([
      { left: 0, top: 0, right: 1920, bottom: 1080, primary: true },
      { left: -1920, top: 0, right: 0, bottom: 1080, dpi: 144 },
    ]);
    const across = windowOf({ rect: rect(-900, 100, 300, 500) });
    const minimized = windowOf({ rect: rect(-32000, -32000, -31840, -31976), minimized: true, restored: rect(-1500, 100, -900, 500) });
    const onPrimary = windowOf({ rect: rect(-300, 100, 900, 500) });
    const scales = api.getWindows([across, minimized, onPrimary].map(idOf)).map((r) => r.monitor.bounds.x);
    assert.deepEqual(scales, [-1920, -1920, 0]);
  });
});

describe('a failing platform call leaves its field at its fallback', () => {
  // [call, options for failNext (besides the window's handle), what the record becomes]
  const cases = [
    ['InternalGetWindowText', {}, (r) => ({ ...r, title: '' })],
    ['GetClassNameW', {}, (r) => ({ ...r, className: '' })],
    ['GetWindowRect', {}, (r) => ({ ...r, bounds: { x: 0, y: 0, width: 0, height: 0 } })],
    ['DwmGetWindowAttribute', {}, (r) => ({ ...r, frame: r.bounds })],
    ['DwmGetWindowAttribute', { skip: 1 }, (r) => ({ ...r, cloaked: false })],
    ['IsZoomed', {}, (r) => ({ ...r, maximized: false })],
    ['IsWindowVisible', {}, (r) => ({ ...r, visible: false })],
    ['GetWindowPlacement', {}, (r) => ({ ...r, restored: r.bounds })],
    ['MonitorFromWindow', {}, (r) => ({ ...r, monitor: null })],
    ['OpenProcess', { match: 4200 }, (r) => ({ ...r, owner: { pid: 4200, name: 'unknown' } })],
  ];
  for (const [call, options, fallback] of cases) {
    it(`${call}${options.skip ? ` (call ${options.skip + 1})` : ''}`, () => {
      const handle = windowOf({ rect: rect(-8, -8, 1928, 1048), maximized: true, frame: rect(0, 0, 1920, 1040),
        restored: rect(200, 150, 1000, 750), cloaked: DWM_CLOAKED_SHELL });
      const whole = api.getWindows([idOf(handle)])[0];
      sim.failNext(call, { match: handle, ...options });
      assert.deepEqual(api.getWindows([idOf(handle)]), [fallback(whole)]);
      assert.deepEqual(api.getWindows([idOf(handle)]), [whole], 'the next call reads everything again');
    });
  }

  it('IsIconic: a minimized window reads as not minimized', () => {
    const handle = windowOf({ rect: rect(-32000, -32000, -31840, -31976), minimized: true, restored: rect(300, 200, 940, 680) });
    const whole = api.getWindows([idOf(handle)])[0];
    sim.failNext('IsIconic', { match: handle });
    assert.deepEqual(api.getWindows([idOf(handle)]), [{ ...whole, minimized: false }]);
  });

  it('GetMonitorInfoW leaves the monitor null, GetDpiForMonitor its DPI at 96', () => {
    sim.setMonitors([{ left: 0, top: 0, right: 1920, bottom: 1080, dpi: 144 }]);
    sim.setDpi({ dpi: 144, processAwareness: 'perMonitorV2' });
    const handle = windowOf();
    const whole = api.getWindows([idOf(handle)])[0];
    sim.failNext('GetMonitorInfoW');
    assert.deepEqual(api.getWindows([idOf(handle)]), [{ ...whole, monitor: null }]);
    sim.failNext('GetDpiForMonitor');
    assert.deepEqual(api.getWindows([idOf(handle)]), [{ ...whole, monitor: { ...whole.monitor, dpi: 96, scale: 1 } }]);
    assert.equal(whole.monitor.dpi, 144);
    assert.equal(whole.monitor.name, '\\\\.\\DISPLAY1');
  });

  it('a failed enumeration of monitors gives none', () => {
    sim.failNext('EnumDisplayMonitors');
    assert.deepEqual(api.listMonitors(), []);
  });

  it('a failed enumeration of windows gives none', () => {
    windowOf();
    sim.failNext('EnumWindows');
    assert.deepEqual(api.listWindows(), []);
  });
});

describe('listWindows', () => {
  it('offers visible, uncloaked, titled windows that are not tool windows (unless they ask for a taskbar button), minimized ones included', () => {
    const offered = {
      normal: windowOf({ title: 'normal' }),
      minimized: windowOf({ title: 'minimized', rect: rect(-32000, -32000, -31840, -31976), minimized: true, restored: rect(10, 10, 110, 110) }),
      appTool: windowOf({ title: 'tool with a taskbar button', exStyle: WS_EX_TOOLWINDOW | WS_EX_APPWINDOW }),
    };
    windowOf({ title: 'hidden', visible: false });
    windowOf({ title: 'cloaked', cloaked: DWM_CLOAKED_SHELL });
    windowOf({ title: 'tool', exStyle: WS_EX_TOOLWINDOW });
    windowOf({ title: '' });
    const list = api.listWindows();
    assert.deepEqual(list.map((w) => w.title), ['tool with a taskbar button', 'minimized', 'normal']);
    assert.deepEqual(list, api.getWindows([offered.appTool, offered.minimized, offered.normal].map(idOf)));
    assert.equal(list[1].minimized, true);
  });

  it('goes front to back, following a window brought to the front', () => {
    const a = windowOf({ title: 'A' });
    const b = windowOf({ title: 'B' });
    const c = windowOf({ title: 'C', topmost: true });
    assert.deepEqual(api.listWindows().map((w) => w.handle), [c, b, a]);
    sim.setWindow(a, { place: 'top' });
    assert.deepEqual(api.listWindows().map((w) => w.handle), [c, a, b]);
    sim.setWindow(c, { place: 'bottom' });
    assert.deepEqual(api.listWindows().map((w) => w.handle), [a, b, c]);
  });

  it('leaves out a window that closes while the list is being made, and keeps the others', () => {
    // [what, the call on which the window goes, on whose behalf]
    const moments = [
      ['before it is looked at', 'IsWindowVisible', 'first'],
      ['while it is checked', 'GetWindowLongPtrW', 'victim'],
      ['while its title is read', 'InternalGetWindowText', 'victim'],
      ['halfway through its record', 'GetWindowRect', 'victim'],
      ['while its monitor is read', 'MonitorFromWindow', 'victim'],
      ['after its last query', 'IsWindow', 'victim'],
    ];
    for (const [what, call, on] of moments) {
      sim.reset();
      sim.setProcess({ pid: 4200, imagePath: APP });
      windowOf({ title: 'last' });
      const victim = windowOf({ title: 'victim' });
      const first = windowOf({ title: 'first' });
      sim.destroyOnCall(call, { hwnd: victim, match: on === 'first' ? first : victim });
      assert.deepEqual(api.listWindows().map((w) => w.title), ['first', 'last'], what);
      assert.equal(sim.getWindow(victim), null, `${what}: the window is gone`);
    }
  });

  it('survives windows closing on every call of a long list', () => {
    const handles = Array.from({ length: 40 }, (_, i) => windowOf({ title: `w${i}` }));
    // Every third window goes when the one above it in z-order is checked.
    for (let i = 2; i < handles.length; i += 3) {
      sim.destroyOnCall('IsWindowVisible', { hwnd: handles[i], match: handles[i + 1] ?? handles[i - 1] });
    }
    const titles = api.listWindows().map((w) => w.title);
    const alive = handles.filter((h) => sim.getWindow(h) !== null).reverse().map((h) => sim.getWindow(h).title);
    assert.deepEqual(titles, alive);
    assert.ok(alive.length < handles.length);
  });
});

describe('a window that closes while getWindows reads it', () => {
  it('keeps what was read before and falls back for the rest', () => {
    const handle = windowOf({ title: 'closing', maximized: true });
    sim.destroyOnCall('GetWindowRect', { hwnd: handle, match: handle });
    const [record] = api.getWindows([idOf(handle)]);
    assert.equal(record.title, 'closing');
    assert.equal(record.className, 'App_cls');
    assert.deepEqual(record.owner, { pid: 4200, name: 'app.exe' });
    assert.deepEqual([record.bounds, record.frame, record.restored], Array(3).fill({ x: 0, y: 0, width: 0, height: 0 }));
    assert.deepEqual([record.maximized, record.minimized, record.visible, record.cloaked, record.monitor],
      [false, false, false, false, null]);
  });

  it('gives null when it is gone before the first call', () => {
    const handle = windowOf();
    sim.destroyOnCall('GetWindowThreadProcessId', { hwnd: handle, match: handle });
    assert.deepEqual(api.getWindows([idOf(handle)]), [null]);
  });
});

describe('exhausted memory', () => {
  it('throws "out of memory", gives the thread its context back, and the next call works', () => {
    sim.setDpi({ dpi: 144, processAwareness: 'unaware', threadCall: 'v2' });
    const handle = windowOf();
    const whole = api.getWindows([idOf(handle)]);
    const tid = sim.currentThreadId();
    for (const call of [() => api.getWindows([idOf(handle)]), () => api.listWindows(), () => { sim.setActiveWindow(handle); return api.getForegroundWindow(); }]) {
      sim.failAllocations({ kind: 'malloc' });
      assert.throws(call, (error) => error instanceof Error && error.message === 'out of memory');
      assert.equal(sim.threadDpiAwareness(tid), 'unaware');
    }
    assert.deepEqual(api.getWindows([idOf(handle)]), whole);
  });
});

describe('getForegroundWindow', () => {
  it('gives the record of the active window, as getWindows does, or null without one', () => {
    const a = windowOf({ title: 'A' });
    windowOf({ title: 'B' });
    sim.setActiveWindow(a);
    assert.deepEqual(api.getForegroundWindow(), api.getWindows([idOf(a)])[0]);
    sim.setActiveWindow(0);
    assert.equal(api.getForegroundWindow(), null);
  });

  it('gives null when the window in front closes before it is read', () => {
    const a = windowOf({ title: 'A' });
    sim.setActiveWindow(a);
    sim.destroyOnCall('GetWindowThreadProcessId', { hwnd: a, match: a });
    assert.equal(api.getForegroundWindow(), null);
  });
});

describe('titles without messages', () => {
  it('reads titles and class names only through calls that send no message', () => {
    const handles = [windowOf({ title: 'x'.repeat(600) }), windowOf({ title: 'short' })];
    sim.clearCallLog();
    const titles = api.getWindows(handles.map(idOf)).map((r) => r.title);
    assert.deepEqual(titles, ['x'.repeat(600), 'short']);
    api.listWindows();
    const calls = new Set(sim.callLog({}).map((c) => c.api));
    for (const sending of ['SendMessageW', 'SendMessageTimeoutW', 'GetWindowTextW', 'GetWindowTextLengthW']) {
      assert.equal(calls.has(sending), false, sending);
    }
    assert.equal(calls.has('InternalGetWindowText'), true);
  });
});
