'use strict';
// velquist (module "systemRecord") on real windows: the Windows build in the
// Windows node.exe, against windows of windows-fixture.exe.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { WindowsFixture, scratchDir, velquistPath } = require('../../support/windows-fixture.js');
const { windowsTestAddonPath } = require('../../modules.js');
const { PeFile } = require('../../support/pe-file.js');
const { nativeArgumentCases } = require('../../support/argument-errors.js');
const { renamedHost, runInHost } = require('../../support/host.js');

const velquist = require(velquistPath);

const KEYS = [
  'window_name', 'id', 'pos_x', 'pos_y', 'width', 'height', 'owner_name', 'owner_pid',
  'type', 'chrome_source_id', 'is_maximize', 'is_minimize', 'is_visible',
];

const f = (n) => n.toFixed(6);

// The record the module must give for window `index`, from what the platform
// tells the owning process itself.
async function expectedRecord(fixture, index, sourceId, ownerName) {
  const view = await fixture.platformView(index);
  return {
    window_name: '',
    id: '1',
    pos_x: f(view.left),
    pos_y: f(view.top),
    width: f(view.right - view.left),
    height: f(view.bottom - view.top),
    owner_name: ownerName,
    owner_pid: String(fixture.pid),
    type: '0',
    chrome_source_id: sourceId,
    is_maximize: String(view.zoomed),
    is_minimize: String(view.iconic),
    is_visible: String(view.visible),
  };
}

const NO_WINDOW = (sourceId) => ({
  window_name: '', id: '1', pos_x: '0.000000', pos_y: '0.000000', width: '0.000000',
  height: '0.000000', owner_name: 'unknown', owner_pid: '0', type: '0',
  chrome_source_id: sourceId, is_maximize: '0', is_minimize: '0', is_visible: '0',
});

describe('windows in each state, owned by a process with a non-ASCII name', () => {
  // Outside the BMP too: the name travels as UTF-16 surrogates to UTF-8.
  const exeName = 'fenêtre-測試-🪟.exe';
  const windows = [
    { state: 'normal', left: 100, top: 120, width: 300, height: 200 },
    { state: 'maximized', left: 20, top: 30, width: 320, height: 240 },
    { state: 'minimized', left: 50, top: 60, width: 280, height: 180 },
    { state: 'hidden', left: -8, top: -8, width: 336, height: 256 },
  ];
  let dir;
  let fixture;
  let ids;
  let result;

  before(async () => {
    dir = scratchDir();
    fixture = await WindowsFixture.start(windows, { dir, exeName });
    ids = fixture.handles.map((handle, i) => `window:${handle}:${i}`);
    result = velquist.getWindowInfoLists(JSON.stringify(ids));
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('returns one record per id, the last id first, keys in order', () => {
    assert.ok(Array.isArray(result));
    assert.deepEqual(result.map((r) => r.chrome_source_id), [...ids].reverse());
    for (const record of result) assert.deepEqual(Object.keys(record), KEYS);
  });

  it('reports what the platform reports to the owner, for every state', async () => {
    const byId = new Map(result.map((r) => [r.chrome_source_id, r]));
    for (const [i, id] of ids.entries()) {
      assert.deepEqual(byId.get(id), await expectedRecord(fixture, i, id, exeName), windows[i].state);
    }
  });

  it('gives the requested place of the normal and the hidden window, negative edges included', () => {
    const byId = new Map(result.map((r) => [r.chrome_source_id, r]));
    for (const i of [0, 3]) {
      const w = windows[i];
      const r = byId.get(ids[i]);
      assert.deepEqual([r.pos_x, r.pos_y, r.width, r.height], [f(w.left), f(w.top), f(w.width), f(w.height)]);
    }
  });

  it('tells the states apart', () => {
    const states = [...result].reverse().map((r) => [r.is_maximize, r.is_minimize, r.is_visible]);
    assert.deepEqual(states, [['0', '0', '1'], ['1', '0', '1'], ['0', '1', '1'], ['0', '0', '0']]);
  });
});

describe('handles that name no window', () => {
  let dir;
  let fixture;
  before(async () => {
    dir = scratchDir();
    fixture = await WindowsFixture.start(
      [{ state: 'normal', left: 10, top: 10, width: 200, height: 100 },
        { state: 'normal', left: 40, top: 40, width: 200, height: 100 }],
      { dir });
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('gives "unknown", pid 0 and zeros for a destroyed window, beside a live one', async () => {
    await fixture.destroy(0);
    const gone = `window:${fixture.handles[0]}:0`;
    const live = `window:${fixture.handles[1]}:0`;
    const result = velquist.getWindowInfoLists(JSON.stringify([gone, live]));
    assert.deepEqual(result[0], await expectedRecord(fixture, 1, live, 'windows-fixture.exe'));
    assert.deepEqual(result[1], NO_WINDOW(gone));
  });

  it('gives "unknown", pid 0 and zeros for the null handle and handles that were never windows', () => {
    const ids = ['window:0:0', 'window:abc:0', 'window:-2:0', 'window:2147483647:0'];
    assert.deepEqual(velquist.getWindowInfoLists(JSON.stringify(ids)), [...ids].reverse().map(NO_WINDOW));
  });
});

describe('text in the records', () => {
  let dir;
  let fixture;
  before(async () => {
    dir = scratchDir();
    fixture = await WindowsFixture.start([{ state: 'normal', left: -7, top: 33, width: 251, height: 129 }], { dir });
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('echoes non-ASCII and escaped text of the JSON in chrome_source_id, decoded', async () => {
    const handle = fixture.handles[0];
    // [id as JSON text, the id it stands for]
    const cases = [
      [`"window:${handle}:fenêtre-測試-🪟"`, `window:${handle}:fenêtre-測試-🪟`],
      [String.raw`"window:${handle}:\u00e9\ud83e\ude9f \"q\" \\ \/ \t\u0001"`, `window:${handle}:é🪟 "q" \\ / \t\u0001`],
    ];
    const result = velquist.getWindowInfoLists(`[${cases.map(([text]) => text).join(', ')}]`);
    const expected = [];
    for (const [, id] of [...cases].reverse()) expected.push(await expectedRecord(fixture, 0, id, 'windows-fixture.exe'));
    assert.deepEqual(result, expected);
  });

  it('writes floats with a decimal point in a host whose C runtime has a decimal-comma locale', async () => {
    const id = `window:${fixture.handles[0]}:0`;
    const run = await runInHost(process.execPath, [path.join(__dirname, 'support', 'locale-child.js'),
      velquistPath, windowsTestAddonPath('c-locale'), 'German_Germany.1252', JSON.stringify([id])]);
    assert.equal(run.status, 0, run.stderr);
    const answer = JSON.parse(run.stdout);
    // The locale is in force in the runtime the module shares: "%f" there gives a comma.
    assert.deepEqual([answer.locale, answer.sample], ['German_Germany.1252', '1,500000']);
    assert.deepEqual(answer.result, [await expectedRecord(fixture, 0, id, 'windows-fixture.exe')]);
  });
});

describe('errors on the Windows build', () => {
  const cases = [
    ['text that is not JSON', 'not json', /parse_error/],
    ['an element that is not a string', '["window:1:0", 7]', /type_error/],
    ['no argument', undefined, /parse_error/],
  ];
  for (const [name, text, message] of cases) {
    it(`throws the JSON library's message for ${name}`, () => {
      assert.throws(() => (text === undefined ? velquist.getWindowInfoLists() : velquist.getWindowInfoLists(text)),
        (error) => error instanceof Error && message.test(error.message));
    });
  }
  it('cuts a long message to 1024 bytes at a character boundary, ending in "..."', () => {
    // An unterminated string, which the library's message quotes whole.
    for (const filler of ['a', '\u20ac']) {
      assert.throws(() => velquist.getWindowInfoLists(`"${filler.repeat(1000000)}`), (error) => {
        const bytes = Buffer.byteLength(error.message);
        assert.ok(bytes <= 1024 && bytes > 1024 - 3, `${bytes} bytes`);
        assert.match(error.message, /^\[json\.exception\.parse_error\.101\] parse error at line 1, column \d+: .*missing closing quote; last read: '"/);
        assert.ok(error.message.endsWith(`${filler}...`), error.message.slice(-10));
        return true;
      });
    }
  });
  // Node's own code on an argument of the wrong type, from the Windows build.
  for (const [name, call, message] of nativeArgumentCases(velquist)) {
    it(`${name}: a TypeError of code ERR_INVALID_ARG_TYPE, "${message}"`, () => {
      assert.throws(call, { name: 'TypeError', message, code: 'ERR_INVALID_ARG_TYPE' });
    });
  }
  it('keeps working after an error', () => {
    assert.throws(() => velquist.getWindowInfoLists('[1]'), /^Error: \[json\.exception\.type_error\.302\] /);
    assert.equal(velquist.getWindowInfoLists('[]'), undefined);
    assert.deepEqual(velquist.getWindowInfoLists('["window:0:0"]'), [NO_WINDOW('window:0:0')]);
  });
});

describe('records past what a script put on the prototypes', () => {
  it('are arrays and objects of own data properties only; no setter runs', () => {
    const ids = ['window:0:0', 'window:1:1'];
    const expected = velquist.getWindowInfoLists(JSON.stringify(ids));
    const seen = [];
    const traps = [
      ...[...KEYS, '0', '1'].map((key) => [Object.prototype, key]),
      ...['0', '1'].map((key) => [Array.prototype, key]),
    ];
    for (const [proto, key] of traps) {
      Object.defineProperty(proto, key, { configurable: true, set(_value) { seen.push(key); }, get() { return 'inherited'; } });
    }
    let result;
    try {
      result = velquist.getWindowInfoLists(JSON.stringify(ids));
    } finally {
      for (const [proto, key] of traps) delete proto[key];
    }
    assert.deepEqual(seen, []);
    assert.deepEqual(Object.getOwnPropertyNames(result), ['0', '1', 'length']);
    assert.deepEqual(result, expected);
    for (const [i, record] of result.entries()) {
      assert.deepEqual(Reflect.ownKeys(record), KEYS);
      for (const key of KEYS) {
        assert.deepEqual(Object.getOwnPropertyDescriptor(record, key),
          { value: expected[i][key], writable: true, enumerable: true, configurable: true }, key);
      }
    }
  });
});

describe('the module file and its host', () => {
  it('exports only the registration constructor', () => {
    assert.deepEqual(PeFile.load(velquistPath).exportNames(), ['_register_systemRecord_']);
  });

  it('loads and works in a copy of node.exe under another name', async () => {
    const dir = scratchDir();
    let fixture;
    try {
      fixture = await WindowsFixture.start([{ state: 'normal', left: 60, top: 70, width: 220, height: 110 }], { dir });
      const host = await renamedHost();
      const id = `window:${fixture.handles[0]}:0`;
      const run = await runInHost(host, [path.join(__dirname, 'support', 'host-child.js'), velquistPath, JSON.stringify([id])]);
      assert.equal(run.status, 0, run.stderr);
      const answer = JSON.parse(run.stdout);
      assert.equal(answer.host, path.basename(host));
      assert.notEqual(answer.host.toLowerCase(), 'node.exe');
      assert.deepEqual(answer.exports, ['getWindowInfoLists', 'enumerateMaximizeWindows',
        'getWindowDetailLists', 'enumerateCaptureWindows', 'getForegroundWindowInfo', 'enumerateMonitorInfos',
        'watchWindowChanges', 'watchForegroundChanges', 'closeWatch']);
      assert.deepEqual(answer.result, [await expectedRecord(fixture, 0, id, 'windows-fixture.exe')]);
    } finally {
      if (fixture) await fixture.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
