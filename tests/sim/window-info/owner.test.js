'use strict';
// The owner's executable name: how it is cut from the image path, when it is
// "unknown", how the process is opened, and that every opened process handle
// is closed again.

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');

const { sim, windowOf, list } = require('./support/load.js');

beforeEach(() => sim.reset());

const PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

function ownerName(imagePath) {
  const hwnd = windowOf(4321, imagePath);
  return list([`window:${hwnd}:0`])[0].owner_name;
}

describe('the name cut from the image path', () => {
  // [image path, owner_name]
  const cases = [
    ['\\Device\\HarddiskVolume3\\Windows\\explorer.exe', 'explorer.exe'],
    ['C:\\Program Files\\Recorder\\Recorder App.exe', 'Recorder App.exe'],
    ['\\\\?\\C:\\tools\\x.exe', 'x.exe'],
    ['\\x.exe', 'x.exe'],
    ['no-backslash.exe', 'unknown'],
    ['C:/forward/slashes/only.exe', 'unknown'],
    ['\\Device\\HarddiskVolume3\\folder\\', ''],
    ['\\', ''],
    ['\\Device\\HarddiskVolume3\\Jeux\\fenêtre-測試.exe', 'fenêtre-測試.exe'],
    // Outside the BMP: a surrogate pair in UTF-16, four bytes in UTF-8.
    ['\\Device\\HarddiskVolume3\\apps\\🪟-window.exe', '🪟-window.exe'],
    ['\\Device\\HarddiskVolume3\\Ünïcödé\\plain.exe', 'plain.exe'],
    ['\\Device\\HarddiskVolume3\\dir\\名前\\', ''],
  ];
  for (const [imagePath, expected] of cases) {
    it(`${JSON.stringify(imagePath)} → ${JSON.stringify(expected)}`, () => {
      assert.equal(ownerName(imagePath), expected);
    });
  }

  it('asks anew each time: no name is kept across calls or windows', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\old.exe');
    const other = windowOf(4322, '\\Device\\HarddiskVolume3\\other.exe');
    assert.deepEqual(list([`w:${hwnd}:0`, `w:${other}:0`]).map((r) => r.owner_name), ['other.exe', 'old.exe']);
    sim.setProcess({ pid: 4321, imagePath: '\\Device\\HarddiskVolume3\\new.exe' });
    assert.equal(list([`w:${hwnd}:0`])[0].owner_name, 'new.exe');
  });

  it('the host process itself', () => {
    sim.setHostProcess({ imagePath: '\\Device\\HarddiskVolume3\\Apps\\RecorderApp.exe' });
    const hwnd = windowOf(sim.hostProcessId(), undefined);
    const [record] = list([`w:${hwnd}:0`]);
    assert.deepEqual([record.owner_name, record.owner_pid], ['RecorderApp.exe', String(sim.hostProcessId())]);
  });
});

// The query buffer holds 260 units; a longer image path is the platform's
// to refuse (win32-sim fills what fits and fails, see tests/native). What the
// module decides is the size it passes, how much of the answer it converts,
// and that a failed query gives no name.
describe('an image path at the size of the query buffer', () => {
  const prefix = '\\Device\\V\\';
  const pathOf = (units) => `${prefix}${'n'.repeat(units - prefix.length - 4)}.exe`;

  it('a path of 259 units and its NUL fill the buffer: the whole path is converted', () => {
    const path = pathOf(259);
    const hwnd = windowOf(4321, path);
    sim.clearCallLog();
    assert.equal(list([`w:${hwnd}:0`])[0].owner_name, path.slice(prefix.length));
    assert.deepEqual(sim.callLog({ api: 'K32GetProcessImageFileNameW' }).map((call) => call.args.size), [260]);
    assert.deepEqual(sim.callLog({ api: 'WideCharToMultiByte' }).map((call) => call.args.srcCount), [259, 259]);
  });

  it('a refused query of a longer path gives "unknown", not the text left in the buffer', () => {
    const hwnd = windowOf(4321, pathOf(260));
    sim.clearCallLog();
    assert.equal(list([`w:${hwnd}:0`])[0].owner_name, 'unknown');
    assert.deepEqual(sim.callLog({ api: 'K32GetProcessImageFileNameW' }).map((call) => call.args.size), [260]);
    assert.deepEqual(sim.callLog({ api: 'WideCharToMultiByte' }), [], 'nothing was converted');
  });
});

describe('"unknown" when the name cannot be had', () => {
  // [situation, set-up returning the window handle, owner_pid]
  const cases = [
    ['access to the process is refused', () => {
      sim.setProcess({ pid: 4, imagePath: '\\Device\\HarddiskVolume3\\System', accessDenied: true });
      return sim.createWindow({ pid: 4 });
    }, '4'],
    ['the process is gone', () => {
      sim.setProcess({ pid: 777, imagePath: '\\Device\\HarddiskVolume3\\gone.exe', gone: true });
      return sim.createWindow({ pid: 777 });
    }, '777'],
    ['no such process is known', () => sim.createWindow({ pid: 9999 }), '9999'],
    ['OpenProcess fails', () => {
      const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
      sim.failNext('OpenProcess', { error: 5 });
      return hwnd;
    }, '4321'],
    ['the image-name query fails', () => {
      const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
      sim.failNext('K32GetProcessImageFileNameW', { error: 31 });
      return hwnd;
    }, '4321'],
    ['measuring the UTF-8 length fails', () => {
      const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
      sim.failNext('WideCharToMultiByte');
      return hwnd;
    }, '4321'],
    ['the conversion after measuring fails', () => {
      const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
      sim.failNext('WideCharToMultiByte', { skip: 1 });
      return hwnd;
    }, '4321'],
    ['the handle names no window', () => 0x7ffffff0, '0'],
  ];
  for (const [situation, setUp, pid] of cases) {
    it(`${situation}; every process handle is closed`, () => {
      const before = sim.counts();
      const hwnd = setUp();
      const [record] = list([`w:${hwnd}:0`]);
      assert.deepEqual([record.owner_name, record.owner_pid], ['unknown', pid]);
      assert.equal(sim.counts().processHandles, before.processHandles);
    });
  }
});

describe('opening the owner process', () => {
  it('OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) once per id, imported, not looked up', () => {
    const a = windowOf(100, '\\Device\\HarddiskVolume3\\a.exe');
    const b = windowOf(200, '\\Device\\HarddiskVolume3\\b.exe');
    sim.clearCallLog();
    list([`w:${a}:0`, `w:${b}:0`, `w:${a}:1`, 'w:0:0']);
    assert.deepEqual(sim.callLog({ api: 'OpenProcess' }).map((call) => call.args),
      [100, 200, 100, 0].map((pid) => ({ access: PROCESS_QUERY_LIMITED_INFORMATION, inherit: 0, pid })));
    assert.deepEqual(sim.callLog({ api: 'GetProcAddress' }), []);
    assert.deepEqual(sim.callLog({ api: 'GetModuleHandleA' }), []);
  });

  it('queries the image name with a buffer of 260 and converts it as UTF-8 without flags', () => {
    const hwnd = windowOf(100, '\\Device\\HarddiskVolume3\\abc.exe');
    sim.clearCallLog();
    list([`w:${hwnd}:0`]);
    assert.deepEqual(sim.callLog({ api: 'K32GetProcessImageFileNameW' }).map((call) => call.args.size), [260]);
    const length = '\\Device\\HarddiskVolume3\\abc.exe'.length;
    assert.deepEqual(sim.callLog({ api: 'WideCharToMultiByte' }).map((call) => call.args), [
      { codePage: 65001, flags: 0, srcCount: length, dstSize: 0 },
      { codePage: 65001, flags: 0, srcCount: length, dstSize: length },
    ]);
  });

  it('closes each process handle it opened, after many lookups', () => {
    const hwnd = windowOf(100, '\\Device\\HarddiskVolume3\\a.exe');
    const before = sim.counts();
    sim.clearCallLog();
    const ids = Array.from({ length: 200 }, (_, i) => `w:${hwnd}:${i}`);
    assert.equal(list(ids).length, 200);
    assert.equal(sim.callLog({ api: 'CloseHandle' }).filter((call) => !call.failed).length, 200);
    assert.deepEqual(sim.counts(), before);
  });
});
