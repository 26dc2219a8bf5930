'use strict';
// From the JSON text to records: which elements are visited and in which
// order, which ids are usable, how the middle field becomes a handle, what
// each record holds, and the JSON errors.

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');

const { sim, velquist, noWindowRecord, windowOf, list } = require('./support/load.js');

beforeEach(() => sim.reset());

const INT_MAX = 2147483647;
const INT_MIN = -2147483648;

// The window handle each usable id was resolved to, in call order, as the
// platform saw it (the first query of each id).
function handlesQueried(text) {
  sim.clearCallLog();
  const result = velquist.getWindowInfoLists(text);
  const handles = sim.callLog({ api: 'IsZoomed' }).map((call) => call.args.hwnd);
  return { result, handles };
}

describe('elements and their order', () => {
  it('an array: every element, the record of the last one first', () => {
    const result = list(['s:1:x', 's:2:y', 's:3:z']);
    assert.deepEqual(result.map((r) => r.chrome_source_id), ['s:3:z', 's:2:y', 's:1:x']);
  });

  it('an object: its values in key order, whatever the text order', () => {
    const result = velquist.getWindowInfoLists('{"b": "w:2:0", "a": "w:1:0", "c": "w:3:0"}');
    assert.deepEqual(result.map((r) => r.chrome_source_id), ['w:3:0', 'w:2:0', 'w:1:0']);
    const { handles } = handlesQueried('{"b": "w:2:0", "a": "w:1:0"}');
    assert.deepEqual(handles, [1, 2]);
  });

  it('a top-level string is one id', () => {
    assert.deepEqual(velquist.getWindowInfoLists('"w:100:0"'), [noWindowRecord('w:100:0')]);
  });

  it('white space around the value is accepted', () => {
    assert.deepEqual(velquist.getWindowInfoLists(' \t\r\n ["w:0:0"] \n\t '), [noWindowRecord('w:0:0')]);
  });

  it('the same id twice gives two records', () => {
    assert.deepEqual(list(['w:0:0', 'w:0:0']), [noWindowRecord('w:0:0'), noWindowRecord('w:0:0')]);
  });
});

describe('ids: exactly three colon-separated fields, the middle one a handle', () => {
  // [id, handle it resolves to, or null when it is skipped]
  const cases = [
    ['window:1234:0', 1234],
    ['a::b', 0],
    [':7:', 7],
    ['::', 0],
    ['a:b:c:', null],
    ['w:5:0:1', null],
    ['w5', null],
    ['', null],
    ['a:b', null],
    [':::', null],
    ['w:6:', 6],
    ['screen:0:0', 0],
  ];
  for (const [id, handle] of cases) {
    it(`${JSON.stringify(id)} → ${handle === null ? 'skipped' : `handle ${handle}`}`, () => {
      const { result, handles } = handlesQueried(JSON.stringify([id]));
      if (handle === null) {
        assert.equal(result, undefined);
        assert.deepEqual(handles, []);
      } else {
        assert.deepEqual(handles, [handle]);
        assert.equal(result[0].chrome_source_id, id);
      }
    });
  }

  it('echoes non-ASCII and escaped text of the JSON in chrome_source_id, decoded', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
    // [id as JSON text, the id it stands for]
    const cases = [
      [`"window:${hwnd}:fenêtre-測試-🪟"`, `window:${hwnd}:fenêtre-測試-🪟`],
      [String.raw`"window:${hwnd}:\u00e9\u6e2c\ud83e\ude9f"`, `window:${hwnd}:é測🪟`],
      [String.raw`"w:${hwnd}:\"q\" \\ \/ \b\f\n\r\t \u0001\u001f\u007f"`, `w:${hwnd}:"q" \\ / \b\f\n\r\t \u0001\u001f\u007f`],
      [`"w:${hwnd}:\u2028\u2029\ufeff"`, `w:${hwnd}:\u2028\u2029\ufeff`],
    ];
    const result = velquist.getWindowInfoLists(`[${cases.map(([text]) => text).join(', ')}]`);
    assert.deepEqual(result.map((r) => r.chrome_source_id), cases.map(([, id]) => id).reverse());
    for (const record of result) assert.equal(record.owner_name, 'a.exe', record.chrome_source_id);
  });

  it('skipped ids between usable ones leave the others in order', () => {
    const { result, handles } = handlesQueried(JSON.stringify(['w:1:0', 'w:2', 'w:3:0', 'w:4:0:0']));
    assert.deepEqual(handles, [1, 3]);
    assert.deepEqual(result.map((r) => r.chrome_source_id), ['w:3:0', 'w:1:0']);
  });
});

describe('the middle field as the Windows runtime atoi reads it', () => {
  // [middle field, handle]: white space as isspace in the C locale, one
  // optional sign, digits up to the first non-digit; saturated at the int
  // range; sign-extended to a pointer.
  const cases = [
    ['', 0],
    ['abc', 0],
    [' 42x', 42],
    [' \t\n\v\f\r7', 7],
    ['\u00a05', 0],
    ['+9', 9],
    ['-5', -5],
    ['-1', -1],
    ['--1', 0],
    ['+-1', 0],
    ['- 1', 0],
    ['00065560', 65560],
    ['12 34', 12],
    ['0x10', 0],
    ['1e3', 1],
    ['2147483647', INT_MAX],
    ['2147483648', INT_MAX],
    ['4294967297', INT_MAX],
    ['99999999999', INT_MAX],
    ['123456789012345678901234567890', INT_MAX],
    ['-2147483648', INT_MIN],
    ['-2147483649', INT_MIN],
    ['-99999999999', INT_MIN],
    ['-123456789012345678901234567890', INT_MIN],
  ];
  for (const [field, handle] of cases) {
    it(`${JSON.stringify(field)} → ${handle}`, () => {
      assert.deepEqual(handlesQueried(JSON.stringify([`w:${field}:0`])).handles, [handle]);
    });
  }

  it('leading white space, a plus sign and trailing text still name the real window', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\Windows\\explorer.exe');
    const [record] = list([`window: \t+${hwnd}junk:0`]);
    assert.equal(record.owner_name, 'explorer.exe');
    assert.equal(record.owner_pid, '4321');
  });
});

describe('a NUL inside an id', () => {
  it('cuts the stored chrome_source_id, while the whole id was split and read', () => {
    const { result, handles } = handlesQueried('["w:7:0\\u0000tail", "w:1\\u0000:2"]');
    assert.deepEqual(handles, [7, 1]);
    assert.deepEqual(result.map((r) => r.chrome_source_id), ['w:1', 'w:7:0']);
  });

  it('counts the fields after the NUL too', () => {
    assert.equal(velquist.getWindowInfoLists('["w:1:2\\u0000:3"]'), undefined);
  });
});

describe('what a record holds', () => {
  it('the rectangle as floats with six decimals, negative edges included', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\Windows\\explorer.exe',
      { rect: { left: -8, top: -8, right: 1928, bottom: 1048 }, maximized: true });
    assert.deepEqual(list([`window:${hwnd}:0`]), [{
      window_name: '', id: '1', pos_x: '-8.000000', pos_y: '-8.000000', width: '1936.000000',
      height: '1056.000000', owner_name: 'explorer.exe', owner_pid: '4321', type: '0',
      chrome_source_id: `window:${hwnd}:0`, is_maximize: '1', is_minimize: '0', is_visible: '1',
    }]);
  });

  // [rect, [pos_x, pos_y, width, height]]
  const rects = [
    [{ left: -32000, top: -32000, right: -31840, bottom: -31976 }, ['-32000.000000', '-32000.000000', '160.000000', '24.000000']],
    [{ left: 100, top: 50, right: 100, bottom: 50 }, ['100.000000', '50.000000', '0.000000', '0.000000']],
    // 32-bit floats: 16777217 is not representable and rounds to 16777216.
    [{ left: 16777217, top: 0, right: 16777218, bottom: 3 }, ['16777216.000000', '0.000000', '1.000000', '3.000000']],
    // Edges far apart: the difference is taken exactly, not wrapped to 32 bits.
    [{ left: INT_MIN, top: INT_MIN, right: INT_MAX, bottom: 0 }, ['-2147483648.000000', '-2147483648.000000', '4294967296.000000', '2147483648.000000']],
  ];
  for (const [rect, expected] of rects) {
    it(`rectangle ${JSON.stringify(rect)}`, () => {
      const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe', { rect });
      const [r] = list([`window:${hwnd}:0`]);
      assert.deepEqual([r.pos_x, r.pos_y, r.width, r.height], expected);
    });
  }

  it('the zero rectangle when GetWindowRect fails, the rest as usual', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe', { rect: { left: 5, top: 6, right: 50, bottom: 60 } });
    sim.failNext('GetWindowRect');
    const [r] = list([`window:${hwnd}:0`]);
    assert.deepEqual([r.pos_x, r.pos_y, r.width, r.height, r.owner_name, r.owner_pid, r.is_visible],
      ['0.000000', '0.000000', '0.000000', '0.000000', 'a.exe', '4321', '1']);
  });

  // [window state, [is_maximize, is_minimize, is_visible]]
  const states = [
    [{}, ['0', '0', '1']],
    [{ maximized: true }, ['1', '0', '1']],
    [{ minimized: true }, ['0', '1', '1']],
    [{ visible: false }, ['0', '0', '0']],
    [{ minimized: true, visible: false }, ['0', '1', '0']],
  ];
  for (const [state, expected] of states) {
    it(`states of a window ${JSON.stringify(state)}`, () => {
      const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe', state);
      const [r] = list([`window:${hwnd}:0`]);
      assert.deepEqual([r.is_maximize, r.is_minimize, r.is_visible], expected);
    });
  }

  it('owner_pid as the unsigned 32-bit process id', () => {
    const hwnd = windowOf(4294967294, '\\Device\\HarddiskVolume3\\a.exe');
    assert.equal(list([`window:${hwnd}:0`])[0].owner_pid, '4294967294');
  });

  it('a handle that names no window: pid 0, zeros, states 0, "unknown"', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
    sim.destroyWindow(hwnd);
    const ids = [`window:${hwnd}:0`, 'window:0:0', 'window:-1:0', 'window:abc:0'];
    assert.deepEqual(list(ids), [...ids].reverse().map(noWindowRecord));
  });

  it('each id asks the platform in order: owner lookup, process id, rectangle, three states', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
    sim.clearCallLog();
    list([`window:${hwnd}:0`]);
    const apis = sim.callLog({}).map((call) => call.api).filter((api) => api !== 'GetLastError');
    assert.deepEqual(apis, [
      'GetWindowThreadProcessId', 'OpenProcess', 'K32GetProcessImageFileNameW',
      'WideCharToMultiByte', 'WideCharToMultiByte', 'CloseHandle',
      'GetWindowThreadProcessId', 'GetWindowRect', 'IsZoomed', 'IsIconic', 'IsWindowVisible',
    ]);
    for (const call of sim.callLog({}).filter((c) => 'hwnd' in c.args)) assert.equal(call.args.hwnd, hwnd, call.api);
  });
});

describe('JSON errors', () => {
  // [text, error kind]
  const cases = [
    ['', 'parse_error'],
    ['undefined', 'parse_error'],
    ['["w:1:0"', 'parse_error'],
    ['["w:1:0"] x', 'parse_error'],
    ['["w:1:0"] // comment', 'parse_error'],
    ['["w:1:0"] /* comment */', 'parse_error'],
    ['/* comment */ ["w:1:0"]', 'parse_error'],
    ['["w:1:0",]', 'parse_error'],
    ["['w:1:0']", 'parse_error'],
    ['["\\x"]', 'parse_error'],
    ['[1]', 'type_error'],
    ['["w:1:0", null]', 'type_error'],
    ['["w:1:0", ["w:2:0"]]', 'type_error'],
    ['["w:1:0", {"a": "w:2:0"}]', 'type_error'],
    ['{"a": "w:1:0", "b": true}', 'type_error'],
    ['1', 'type_error'],
    ['-2.5e3', 'type_error'],
    ['true', 'type_error'],
    ['false', 'type_error'],
  ];
  for (const [text, kind] of cases) {
    it(`${JSON.stringify(text)} throws the JSON library's ${kind}`, () => {
      assert.throws(() => velquist.getWindowInfoLists(text), (error) => {
        assert.ok(error instanceof Error);
        assert.match(error.message, new RegExp(`^\\[json\\.exception\\.${kind}\\.\\d+\\] `));
        return true;
      });
    });
  }

  it('a short message is the library\'s own, whole', () => {
    assert.throws(() => velquist.getWindowInfoLists('["w:1:0", 7]'),
      { message: '[json.exception.type_error.302] type must be string, but is number' });
  });

  it('a long message is the library\'s, cut to 1024 bytes ending in "..."', () => {
    // An unterminated string: the library's message quotes all of it.
    const length = 1000000;
    assert.throws(() => velquist.getWindowInfoLists(`"${'a'.repeat(length)}`), (error) => {
      const prefix = `[json.exception.parse_error.101] parse error at line 1, column ${length + 2}: ` +
        'syntax error while parsing value - invalid string: missing closing quote; last read: \'"';
      assert.equal(error.message, `${prefix}${'a'.repeat(1024 - 3 - prefix.length)}...`);
      return true;
    });
  });

  // Three alignments of 3-byte characters against the cut: the cut never
  // splits a character, whatever the alignment.
  for (const pad of [0, 1, 2]) {
    it(`a long message is cut at a character boundary (UTF-8, ${pad} byte(s) shifted)`, () => {
      assert.throws(() => velquist.getWindowInfoLists(`["${'x'.repeat(pad)}${'\u20ac'.repeat(100000)}`), (error) => {
        const bytes = Buffer.from(error.message, 'utf8');
        assert.ok(bytes.length <= 1024 && bytes.length > 1024 - 3, `${bytes.length} bytes`);
        assert.match(error.message, /^\[json\.exception\.parse_error\.101\] .*'"x*\u20ac+\.\.\.$/);
        assert.ok(!error.message.includes('\ufffd'), 'no broken character');
        return true;
      });
    });
  }

  it('after records were made: nothing is returned, process handles are closed, later calls work', () => {
    const a = windowOf(100, '\\Device\\HarddiskVolume3\\a.exe');
    const b = windowOf(200, '\\Device\\HarddiskVolume3\\b.exe');
    const before = sim.counts();
    sim.clearCallLog();
    assert.throws(() => list([`window:${a}:0`, `window:${b}:0`, 42]), /type_error\.302/);
    assert.equal(sim.callLog({ api: 'OpenProcess' }).length, 2, 'both ids were resolved first');
    assert.deepEqual(sim.counts(), before);
    assert.deepEqual(list([`window:${a}:0`]).map((r) => r.owner_name), ['a.exe']);
  });
});
