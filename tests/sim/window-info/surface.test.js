'use strict';
// The module surface: exports, argument handling, the form of the result and
// the cases that give undefined.

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');

const { sim, velquist, KEYS, noWindowRecord, windowOf, list } = require('./support/load.js');
const { nativeArgumentCases } = require('../../support/argument-errors.js');

beforeEach(() => sim.reset());

describe('exports', () => {
  it('are getWindowInfoLists then enumerateMaximizeWindows, then the geometry functions, functions with empty names', () => {
    assert.deepEqual(Object.keys(velquist), ['getWindowInfoLists', 'enumerateMaximizeWindows',
      'getWindowDetailLists', 'enumerateCaptureWindows', 'getForegroundWindowInfo', 'enumerateMonitorInfos',
      'watchWindowChanges', 'watchForegroundChanges', 'closeWatch']);
    for (const key of Object.keys(velquist)) {
      assert.equal(typeof velquist[key], 'function', key);
      assert.equal(velquist[key].name, '', key);
    }
  });

  it('enumerateMaximizeWindows answers undefined whatever it is given, and asks the platform nothing', () => {
    windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
    sim.clearCallLog();
    for (const args of [[], ['["window:65560:0"]'], [null, 1, {}], [Symbol('s')]]) {
      assert.equal(velquist.enumerateMaximizeWindows(...args), undefined);
    }
    assert.deepEqual(sim.callLog({}), []);
  });
});

describe('arguments of the wrong type to the module\'s own functions', () => {
  for (const [name, call, message] of nativeArgumentCases(velquist)) {
    it(`${name}: a TypeError of code ERR_INVALID_ARG_TYPE, "${message}"; nothing is opened`, () => {
      assert.throws(call, { name: 'TypeError', message, code: 'ERR_INVALID_ARG_TYPE' });
      assert.deepEqual(sim.winEventHooks(), []);
    });
  }
});

describe('results that are undefined', () => {
  const cases = [
    ['the text "null"', 'null'],
    ['the value null', null],
    ['an empty array', '[]'],
    ['an empty object', '{}'],
    ['white space around an empty array', ' \n\t[ ]\r\n '],
    ['only ids without exactly three fields', '["w5", "", "w:5:0:1", "a:b", "::::"]'],
    ['an object whose values have no three fields', '{"a": "x:y", "b": "1:2:3:4"}'],
  ];
  for (const [name, arg] of cases) {
    it(`for ${name}`, () => {
      assert.equal(velquist.getWindowInfoLists(arg), undefined);
    });
  }
});

describe('argument 0', () => {
  it('is taken through the string conversion: an object whose toString gives JSON', () => {
    const hwnd = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
    const source = { toString: () => JSON.stringify([`window:${hwnd}:0`]) };
    const result = velquist.getWindowInfoLists(source);
    assert.equal(result.length, 1);
    assert.equal(result[0].owner_name, 'a.exe');
  });

  it('ignores further arguments', () => {
    assert.deepEqual(velquist.getWindowInfoLists('["w:0:0"]', '["w:1:0"]', 7), [noWindowRecord('w:0:0')]);
  });

  it('ends at its first NUL character', () => {
    assert.deepEqual(velquist.getWindowInfoLists('["w:0:0"]\u0000 trailing text that is not JSON'),
      [noWindowRecord('w:0:0')]);
  });

  const conversionErrors = [
    ['a symbol', () => Symbol('source'), (e) => e instanceof TypeError],
    ['an object whose string conversion throws', () => ({ toString() { throw new RangeError('no text here'); } }),
      (e) => e instanceof RangeError && e.message === 'no text here'],
  ];
  for (const [name, make, check] of conversionErrors) {
    it(`throws the conversion's own exception for ${name}`, () => {
      assert.throws(() => velquist.getWindowInfoLists(make()), check);
    });
  }

  const notJson = [
    ['no argument at all ("undefined")', []],
    ['a script array, whose string is not JSON', [['w:0:0']]],
    ['undefined', [undefined]],
  ];
  for (const [name, args] of notJson) {
    it(`gives the JSON parse error for ${name}`, () => {
      assert.throws(() => velquist.getWindowInfoLists(...args), /parse_error/);
    });
  }

  it('a number becomes a top-level JSON number: the type error', () => {
    assert.throws(() => velquist.getWindowInfoLists(5), /type_error/);
  });
});

describe('the result', () => {
  it('is an array of fresh plain objects, thirteen string values each, keys in order', () => {
    const a = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
    const result = list([`window:${a}:0`, 'screen:0:1', `window:${a}:2`]);
    assert.ok(Array.isArray(result));
    assert.equal(result.length, 3);
    assert.notEqual(result[0], result[2]);
    for (const record of result) {
      assert.equal(Object.getPrototypeOf(record), Object.prototype);
      assert.deepEqual(Object.keys(record), KEYS);
      for (const key of KEYS) assert.equal(typeof record[key], 'string', key);
      assert.equal(record.id, '1');
      assert.equal(record.window_name, '');
      assert.equal(record.type, '0');
    }
  });

  // What a script may have put on the prototypes: the result must not pass
  // through any of it.
  const trapped = [
    ['setters on Object.prototype for every key and the first indices', (seen) => [Object.prototype,
      [...KEYS, '0', '1'].map((key) => [key, { set(v) { seen.push([key, v]); }, get() { return 'inherited'; } }])]],
    ['read-only values on Object.prototype for every key', () => [Object.prototype,
      KEYS.map((key) => [key, { value: 'inherited', writable: false }])]],
    ['setters on Array.prototype for the indices', (seen) => [Array.prototype,
      ['0', '1', '2'].map((key) => [key, { set(v) { seen.push([key, v]); }, get() { return 'inherited'; } }])]],
  ];
  for (const [name, make] of trapped) {
    it(`holds own data properties only, whatever the prototypes hold: ${name}`, () => {
      const a = windowOf(4321, '\\Device\\HarddiskVolume3\\a.exe');
      const ids = [`window:${a}:0`, 'screen:0:1'];
      const expected = list(ids);
      const seen = [];
      const [proto, properties] = make(seen);
      for (const [key, desc] of properties) Object.defineProperty(proto, key, { ...desc, configurable: true });
      let result;
      try {
        result = list(ids);
      } finally {
        for (const [key] of properties) delete proto[key];
      }
      assert.deepEqual(seen, [], 'no setter ran');
      assert.ok(Array.isArray(result));
      assert.deepEqual(Object.getOwnPropertyNames(result), ['0', '1', 'length']);
      assert.deepEqual(result, expected);
      for (const [i, record] of result.entries()) {
        assert.deepEqual(Object.getOwnPropertyDescriptor(result, i),
          { value: record, writable: true, enumerable: true, configurable: true });
        assert.equal(Object.getPrototypeOf(record), Object.prototype);
        assert.deepEqual(Reflect.ownKeys(record), KEYS);
        for (const key of KEYS) {
          assert.deepEqual(Object.getOwnPropertyDescriptor(record, key),
            { value: expected[i][key], writable: true, enumerable: true, configurable: true }, key);
        }
      }
    });
  }

  it('has the last usable id first', () => {
    const a = windowOf(100, '\\Device\\HarddiskVolume3\\a.exe');
    const b = windowOf(200, '\\Device\\HarddiskVolume3\\b.exe');
    const result = list([`window:${a}:0`, 'skipped', `window:${b}:0`]);
    assert.deepEqual(result.map((r) => [r.chrome_source_id, r.owner_name, r.owner_pid]),
      [[`window:${b}:0`, 'b.exe', '200'], [`window:${a}:0`, 'a.exe', '100']]);
  });

  it('is made anew by each call from what the platform says at that call', () => {
    const hwnd = windowOf(100, '\\Device\\HarddiskVolume3\\a.exe');
    const text = JSON.stringify([`window:${hwnd}:0`]);
    const fields = (r) => [r.owner_name, r.pos_x, r.width, r.is_maximize];
    const first = velquist.getWindowInfoLists(text);
    sim.setProcess({ pid: 100, imagePath: '\\Device\\HarddiskVolume3\\b.exe' });
    sim.setWindow(hwnd, { maximized: true, rect: { left: 5, top: 20, right: 55, bottom: 220 } });
    const second = velquist.getWindowInfoLists(text);
    assert.notEqual(second, first);
    assert.notEqual(second[0], first[0]);
    assert.deepEqual(fields(second[0]), ['b.exe', '5.000000', '50.000000', '1']);
    assert.deepEqual(fields(first[0]), ['a.exe', '10.000000', '100.000000', '0'], 'the earlier result is left as it was');
  });
});
