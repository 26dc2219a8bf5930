'use strict';
// startTintaro: exports, progress lines, option parsing, refusal while a pick
// exists, and argument errors.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { types } = require('node:util');
const {
  load, usePickerSandbox, startPick, startCovering, eventCount, escapePick, moveMouse, previewWindow,
  waitForMask, runChild, childPrelude, MASK_CLASS,
} = require('./support.js');

const { sim, tintaro } = load();

let running = null;
usePickerSandbox(sim);

// Size of the preview after one tick and one mouse move, with previewSize-only
// options (showText off).
async function previewSizeFor(options) {
  running = await startCovering(sim, tintaro, options);
  moveMouse(sim, 400, 300);
  const preview = previewWindow(sim);
  const { rect } = preview;
  await escapePick(sim, running);
  running = null;
  return [rect.right - rect.left, rect.bottom - rect.top];
}

describe('module exports', () => {
  it('has only startTintaro, stopTintaro and the region pick\'s startRegionPick, functions', () => {
    assert.deepEqual(Object.keys(tintaro), ['startTintaro', 'stopTintaro', 'startRegionPick']);
    assert.equal(typeof tintaro.startTintaro, 'function');
    assert.equal(typeof tintaro.stopTintaro, 'function');
    assert.equal(typeof tintaro.startRegionPick, 'function');
  });
});

describe('progress lines', () => {
  it('are written in order for a pick without options, then by the worker', async () => {
    const { code, lines, stderr } = await runChild(`${childPrelude}
      (async () => {
        mark('start');
        let done = false;
        const r = tintaro.startTintaro(() => {}, () => { done = true; });
        // No mark here: the worker may be writing its first line now.
        escapeMask();
        await waitUntil(() => done);
        mark(require('node:util').types.isExternal(r) ? 'external' : 'not external');
      })();`);
    assert.equal(code, 0, stderr);
    // The worker's lines come from the worker thread, so only their order
    // relative to the queuing and to the completion is fixed.
    assert.deepEqual(lines.filter((l) => !l.startsWith('Tintaro::')), [
      'StartTintaro Init',
      '#start',
      'StartTintaro called',
      'StartTintaro not busy',
      'StartTintaro before parsing params',
      'StartTintaro create worker',
      'StartTintaro return worker',
      '#external',
    ]);
    assert.deepEqual(lines.filter((l) => l.startsWith('Tintaro::')), ['Tintaro::Execute', 'Tintaro::Execute finished']);
    assert.ok(lines.indexOf('Tintaro::Execute') > lines.indexOf('StartTintaro return worker'));
    assert.ok(lines.indexOf('Tintaro::Execute finished') < lines.indexOf('#external'));
  });

  it('number each option name, and none for options that are not objects', async () => {
    const { code, lines, stderr } = await runChild(`${childPrelude}
      (async () => {
        const cases = [null, 7, 'showText', undefined, { a: 1, b: 2, showText: true },
          Object.assign(function f() {}, { previewSize: 20 }), {}];
        for (const options of cases) {
          let done = false;
          mark('case');
          tintaro.startTintaro(() => {}, () => { done = true; }, options);
          escapeMask();
          await waitUntil(() => done);
        }
      })();`);
    assert.equal(code, 0, stderr);
    const cases = lines.join('\n').split('#case\n').slice(1)
      .map((block) => block.split('\n').filter((l) => l.startsWith('StartTintaro parsing')));
    assert.deepEqual(cases, [
      [], [], [], [],
      ['StartTintaro parsing a param 0', 'StartTintaro parsing a param 1', 'StartTintaro parsing a param 2'],
      ['StartTintaro parsing a param 0'],
      [],
    ]);
  });

  it('is only "StartTintaro called" for a refused call, which looks at no argument', async () => {
    const { code, lines, stderr } = await runChild(`${childPrelude}
      (async () => {
        let done = false;
        tintaro.startTintaro(() => {}, () => { done = true; });
        sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
        mark('refused');
        const r = tintaro.startTintaro(undefined, 42, { showPreview: 'not a boolean' });
        mark(String(r));
        escapeMask();
        await waitUntil(() => done);
      })();`);
    assert.equal(code, 0, stderr);
    const i = lines.indexOf('#refused');
    assert.deepEqual(lines.slice(i, i + 3), ['#refused', 'StartTintaro called', '#undefined']);
  });
});

describe('options', () => {
  const previewSizes = [
    ['no options', undefined, 50],
    ['3 is raised to 10', { previewSize: 3 }, 10],
    ['9 is raised to 10', { previewSize: 9 }, 10],
    ['10 stays', { previewSize: 10 }, 10],
    ['2.9 is cut to 2, raised to 10', { previewSize: 2.9 }, 10],
    ['30.9 is cut to 30', { previewSize: 30.9 }, 30],
    ['NaN gives 0, raised to 10', { previewSize: NaN }, 10],
    ['Infinity gives 0, raised to 10', { previewSize: Infinity }, 10],
    ['negative is raised to 10', { previewSize: -40 }, 10],
    ['only the low 32 bits count', { previewSize: 2 ** 32 + 64 }, 64],
    ['400 stays', { previewSize: 400 }, 400],
    ['a function as options', Object.assign(function options() {}, { previewSize: 77 }), 77],
    ['an inherited enumerable key', Object.create({ previewSize: 66 }), 66],
    ['keys are case-sensitive', { previewsize: 200, PreviewSize: 200 }, 50],
    ['null options', null, 50],
    ['a number as options', 33, 50],
  ];
  for (const [name, options, edge] of previewSizes) {
    it(`previewSize: ${name}`, async () => {
      assert.deepEqual(await previewSizeFor(options), [edge, edge]);
    });
  }

  // A name cannot reach the module twice: the engine's listing holds a key
  // that is both own and inherited once, and refuses a trap that repeats one.
  it('previewSize: a key both own and inherited is read once, and the own value counts', async () => {
    let reads = 0;
    const options = Object.create({ previewSize: 200 });
    Object.defineProperty(options, 'previewSize', { enumerable: true, get: () => { reads++; return 20; } });
    assert.deepEqual(await previewSizeFor(options), [20, 20]);
    assert.equal(reads, 1);
  });

  it('a Proxy whose ownKeys lists a key twice: the engine\'s TypeError, and nothing starts', async () => {
    const options = new Proxy({ previewSize: 20 }, { ownKeys: () => ['previewSize', 'previewSize'] });
    const before = sim.counts();
    assert.throws(() => tintaro.startTintaro(() => {}, () => {}, options), { name: 'TypeError', message: /duplicate/ });
    assert.deepEqual(sim.counts(), before);
    running = startPick(tintaro, {});
    assert.ok(types.isExternal(running.external));
    waitForMask(sim);
  });

  it('showText sizes the preview from its widest text "0x" + 8 digits + " " (+10, +27)', async () => {
    sim.setFontMetrics({ charWidth: 7, lineHeight: 13 });
    running = await startCovering(sim, tintaro, { showText: true, previewSize: 300 });
    moveMouse(sim, 400, 300);
    const { rect } = previewWindow(sim);
    assert.deepEqual([rect.right - rect.left, rect.bottom - rect.top], [7 * 11 + 10, 13 + 27]);
  });

  it('showPreview false never shows the preview', async () => {
    running = await startCovering(sim, tintaro, { showPreview: false });
    moveMouse(sim, 400, 300);
    moveMouse(sim, 410, 305);
    assert.equal(previewWindow(sim).visible, false);
  });

  it('onMouseMoveEnabled true forwards each tick as "mouseMove"', async () => {
    sim.setScreenColor(0x563412);
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
    await eventCount(running, 1);
    assert.deepEqual(running.events, [{ event: 'mouseMove', hex: '123456' }]);
  });

  const wrongTypes = [
    { showPreview: 1 },
    { showPreview: 'false' },
    { showText: 'yes' },
    { showText: null },
    { onMouseMoveEnabled: {} },
    { onMouseMoveEnabled: 0 },
    { previewSize: '80' },
    { previewSize: true },
    { previewSize: 10n },
    { keyboard: 1 },
    { keyboard: 'true' },
  ];
  for (const options of wrongTypes) {
    const [[key, value]] = Object.entries(options);
    it(`${key}: ${typeof value} ${String(value)} throws a TypeError naming the option and starts nothing`, async () => {
      const before = sim.counts();
      const kind = key === 'previewSize' ? 'number' : 'boolean';
      assert.throws(() => tintaro.startTintaro(() => {}, () => {}, options),
        { name: 'TypeError', message: `${key} must be a ${kind}`, code: 'ERR_INVALID_ARG_TYPE' });
      assert.equal(sim.callLog({ api: 'CreateEventW' }).length, 0);
      assert.deepEqual(sim.counts(), before);
      // Not busy: the corrected call starts a pick.
      running = startPick(tintaro, {});
      assert.ok(types.isExternal(running.external));
      waitForMask(sim);
    });
  }

  it('passes on an exception thrown by a getter unchanged', () => {
    const thrown = new RangeError('from the getter');
    const options = { get showText() { throw thrown; } };
    assert.throws(() => tintaro.startTintaro(() => {}, () => {}, options), (e) => e === thrown);
    running = startPick(tintaro, {});
    assert.ok(types.isExternal(running.external));
  });
});

describe('arguments', () => {
  const badArguments = [
    ['no arguments', []],
    ['a listener of undefined', [undefined, () => {}]],
    ['a listener of null', [null, () => {}]],
    ['a numeric listener', [5, () => {}]],
    ['no completion callback', [() => {}]],
    ['an object as completion callback', [() => {}, {}]],
    ['a string as completion callback', [() => {}, 'done']],
  ];
  for (const [name, args] of badArguments) {
    it(`${name}: throws and leaves nothing busy`, async () => {
      const before = sim.counts();
      assert.throws(() => tintaro.startTintaro(...args), Error);
      assert.deepEqual(sim.counts(), before);
      running = startPick(tintaro, {});
      assert.ok(types.isExternal(running.external));
    });
  }
});

describe('one pick at a time', () => {
  it('refuses a call while a pick runs, even with invalid arguments', async () => {
    running = startPick(tintaro, {});
    waitForMask(sim);
    assert.equal(tintaro.startTintaro(), undefined);
    assert.equal(tintaro.startTintaro(1, 2, { showPreview: 'no' }), undefined);
    assert.equal(sim.callLog({ api: 'CreateEventW' }).length, 1);
  });

  it('refuses a call from inside the completion callback, accepts one after it', async () => {
    let inside;
    const done = new Promise((resolve) => {
      tintaro.startTintaro(() => {}, () => {
        inside = tintaro.startTintaro(() => {}, () => {});
        resolve();
      });
    });
    const mask = waitForMask(sim);
    sim.setActiveWindow(mask);
    sim.key('Escape');
    await done;
    assert.equal(inside, undefined);
    await new Promise((resolve) => setImmediate(resolve));
    running = startPick(tintaro, {});
    assert.ok(types.isExternal(running.external));
  });

  it('returns an External per started pick', async () => {
    const first = startPick(tintaro, {});
    waitForMask(sim);
    await escapePick(sim, first);
    running = startPick(tintaro, {});
    assert.ok(types.isExternal(first.external));
    assert.ok(types.isExternal(running.external));
    assert.notEqual(first.external, running.external);
  });
});
