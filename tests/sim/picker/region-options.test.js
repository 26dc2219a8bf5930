'use strict';
// pickRegion's and startRegionPick's options: every wrong type or value is a
// TypeError or RangeError naming the option, before anything starts (no
// window made, the busy mark free again); the values that are taken.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { sim, tintaro, api, startRegion, key, drag, settled, useRegionSandbox } = require('./region-support.js');

const state = useRegionSandbox();

// [options, error class, code, what the message says after "pickRegion: "]
const BAD = [
  [5, TypeError, 'ERR_INVALID_ARG_TYPE', 'options must be an object, not number'],
  ['snap', TypeError, 'ERR_INVALID_ARG_TYPE', 'options must be an object, not string'],
  [{ snap: '8' }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.snap must be a number, not string'],
  [{ snap: null }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.snap must be a number, not null'],
  [{ snap: -1 }, RangeError, 'ERR_OUT_OF_RANGE', 'options.snap must be a finite number at least 0, not -1'],
  [{ snap: Infinity }, RangeError, 'ERR_OUT_OF_RANGE', 'options.snap must be a finite number at least 0, not Infinity'],
  [{ snap: NaN }, RangeError, 'ERR_OUT_OF_RANGE', 'options.snap must be a finite number at least 0, not NaN'],
  [{ aspectRatio: '16/9' }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.aspectRatio must be a number, not string'],
  [{ aspectRatio: 0 }, RangeError, 'ERR_OUT_OF_RANGE', 'options.aspectRatio must be a finite number above 0, not 0'],
  [{ aspectRatio: -2 }, RangeError, 'ERR_OUT_OF_RANGE', 'options.aspectRatio must be a finite number above 0, not -2'],
  [{ aspectRatio: -Infinity }, RangeError, 'ERR_OUT_OF_RANGE', 'options.aspectRatio must be a finite number above 0, not -Infinity'],
  [{ aspectRatio: NaN }, RangeError, 'ERR_OUT_OF_RANGE', 'options.aspectRatio must be a finite number above 0, not NaN'],
  [{ keyboard: 1 }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.keyboard must be a boolean, not number'],
  [{ exclude: 'window:1:0' }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.exclude must be an array of source ids, not string'],
  [{ exclude: { 0: 'window:1:0', length: 1 } }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.exclude must be an array of source ids, not object'],
  [{ exclude: ['window:1:0', 7] }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.exclude[1] must be a source id ("window:<handle>:0"), not number'],
  [{ exclude: ['window:1'] }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.exclude[0] must be a source id ("window:<handle>:0"), not "window:1"'],
  [{ exclude: ['a:b:c:d'] }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.exclude[0] must be a source id ("window:<handle>:0"), not "a:b:c:d"'],
  [{ signal: {} }, TypeError, 'ERR_INVALID_ARG_TYPE', 'options.signal must be an AbortSignal'],
  // The first bad option is named, whichever comes later.
  [{ snap: -1, aspectRatio: 0 }, RangeError, 'ERR_OUT_OF_RANGE', 'options.snap must be a finite number at least 0, not -1'],
];

describe('pickRegion refuses bad options before anything starts', () => {
  for (const [options, type, code, message] of BAD) {
    it(`${JSON.stringify(options) ?? String(options)}`, async () => {
      sim.clearCallLog();
      await assert.rejects(api.pickRegion(options), (error) => {
        assert.ok(error instanceof type, error.constructor.name);
        assert.deepEqual([error.code, error.message], [code, `pickRegion: ${message}`]);
        return true;
      });
      assert.deepEqual(sim.callLog({ api: 'CreateWindowExW' }), []);
      // An aborted signal with a bad option: the option is named first.
      await assert.rejects(api.pickRegion(typeof options === 'object' && !options.signal
        ? { ...options, signal: AbortSignal.abort() } : options), type);
    });
  }

  it('takes null, undefined and {} as no options; other keys are passed over', async () => {
    for (const options of [null, undefined, {}, { magnifier: 'x', showText: 5 }]) {
      state.running = startRegion(options);
      key('Escape');
      assert.equal(await settled(state.running), null);
    }
  });
});

describe('startRegionPick refuses bad arguments and options with the pick left unstarted', () => {
  const NATIVE_BAD = [
    [[1, () => {}], TypeError, 'startRegionPick: listener must be a function'],
    [[() => {}, null], TypeError, 'startRegionPick: onDone must be a function'],
    [[() => {}, () => {}, { snap: '1' }], TypeError, 'snap must be a number'],
    [[() => {}, () => {}, { snap: -0.5 }], RangeError, 'snap must be a finite number of at least 0'],
    [[() => {}, () => {}, { aspectRatio: Infinity }], RangeError, 'aspectRatio must be a finite number above 0'],
    [[() => {}, () => {}, { aspectRatio: null }], TypeError, 'aspectRatio must be a number'],
    [[() => {}, () => {}, { keyboard: 'yes' }], TypeError, 'keyboard must be a boolean'],
    [[() => {}, () => {}, { exclude: [null] }], TypeError, 'exclude[0] must be a source id ("window:<handle>:0")'],
    [[() => {}, () => {}, { exclude: 3 }], TypeError, 'exclude must be an array of source ids'],
  ];
  for (const [args, type, message] of NATIVE_BAD) {
    it(message, () => {
      sim.clearCallLog();
      assert.throws(() => tintaro.startRegionPick(...args), (error) => error instanceof type &&
        error.message === message &&
        error.code === (type === RangeError ? 'ERR_OUT_OF_RANGE' : 'ERR_INVALID_ARG_TYPE'));
      assert.deepEqual(sim.callLog({ api: 'CreateWindowExW' }), []);
    });
  }

  it('is free for the next pick after each refusal', async () => {
    for (const [args] of NATIVE_BAD) assert.throws(() => tintaro.startRegionPick(...args));
    state.running = startRegion({ snap: 0, aspectRatio: 1 });
    drag({ x: 100, y: 100 }, { x: 200, y: 150 });
    assert.deepEqual((await settled(state.running)).bounds, { x: 100, y: 100, width: 101, height: 101 });
  });
});
