'use strict';
// The package's array layer (window-info/layer.js) over the simulation build:
// getWindowInfo takes an array of ids and gives the records in their order.

const { describe, it, beforeEach } = require('node:test');
const assert = require('node:assert/strict');

const { sim, velquist, windowOf, noWindowRecord } = require('./support/load.js');
const { simPackage } = require('../../modules.js');

const api = simPackage('velquist');

beforeEach(() => sim.reset());

describe('getWindowInfo', () => {
  it('gives the records in the order of the ids, the same records the module makes', () => {
    const a = windowOf(100, '\\Device\\HarddiskVolume3\\Apps\\first.exe');
    const b = windowOf(200, '\\Device\\HarddiskVolume3\\Apps\\second.exe', { rect: { left: -8, top: -8, right: 1928, bottom: 1048 } });
    const ids = [`window:${a}:0`, 'screen', `window:${b}:1`, 'window:0:2', `window:${a}:3`];
    const records = api.getWindowInfo(ids);
    assert.deepEqual(records.map((r) => r.chrome_source_id), [ids[0], ids[2], ids[3], ids[4]]);
    assert.deepEqual(records, velquist.getWindowInfoLists(JSON.stringify(ids)).reverse());
    assert.equal(records[1].owner_name, 'second.exe');
    assert.equal(records[1].pos_x, '-8.000000');
    assert.deepEqual(records[2], noWindowRecord('window:0:2'));
  });

  it('does the JSON itself: quotes, backslashes and text outside ASCII come back as given', () => {
    const a = windowOf(100, '\\Device\\HarddiskVolume3\\a.exe');
    const ids = [`window:${a}:"quoted" \\ back`, `window:${a}:fenêtre 測試 🪟`];
    assert.deepEqual(api.getWindowInfo(ids).map((r) => r.chrome_source_id), ids);
  });

  const empty = [
    ['no ids', []],
    ['no usable id', ['screen:0', 'a:b:c:d', '']],
  ];
  for (const [what, ids] of empty) {
    it(`gives an empty array for ${what}`, () => {
      assert.deepEqual(api.getWindowInfo(ids), []);
    });
  }

  const wrong = [
    ['JSON text', '["window:1:0"]', /sourceIds must be an array of strings/],
    ['no argument', undefined, /sourceIds must be an array of strings/],
    ['an array-like object', { length: 1, 0: 'window:1:0' }, /sourceIds must be an array of strings/],
    ['a number among the ids', ['window:1:0', 7], /sourceIds\[1\] must be a string, not number/],
    ['null among the ids', [null], /sourceIds\[0\] must be a string, not null/],
    ['a hole among the ids', [, 'window:1:0'], /sourceIds\[0\] must be a string, not undefined/], // eslint-disable-line no-sparse-arrays
  ];
  for (const [what, value, message] of wrong) {
    it(`throws a TypeError for ${what}`, () => {
      sim.clearCallLog();
      assert.throws(() => api.getWindowInfo(value), (error) => error instanceof TypeError && message.test(error.message) && error.code === 'ERR_INVALID_ARG_TYPE');
      assert.deepEqual(sim.callLog({}), [], 'the platform is not asked');
    });
  }

  it('leaves the module\'s own functions unchanged beside it', () => {
    assert.deepEqual(Object.keys(api), ['getWindowInfo', 'getWindows', 'listWindows', 'getForegroundWindow',
      'listMonitors', 'watchWindows', 'watchForeground', 'getWindowInfoLists', 'enumerateMaximizeWindows']);
    assert.equal(api.getWindowInfoLists, velquist.getWindowInfoLists);
    assert.equal(api.enumerateMaximizeWindows, velquist.enumerateMaximizeWindows);
  });
});
