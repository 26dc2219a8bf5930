'use strict';
// wine-runs: monitors
// The Windows build under Wine: ending a pick from code (stopTintaro,
// pickColor's signal), and failures of the script side (reported as uncaught)
// and prototype setters that must not reach the events.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');

const input = require('../../support/input.js');
const { waitFor, withTimeout } = require('../../support/waits.js');
const { MASK_CLASS, startPick, waitForEvents, completion, moveTo, maskUnder, maskGone } = require('../../support/picking.js');
const { pickerDesk } = require('../../support/picker-desk.js');
const { windowsModulePath } = require('../../modules.js');

const tintaroPath = windowsModulePath('tintaro');
const tintaro = require(tintaroPath);
const { pickColor } = require('../../../picker/layer.js')(tintaro);

const PLAIN = { left: 200, top: 150, width: 200, height: 150, color: '123456' };

const desk = pickerDesk([PLAIN]);

// After a pick ended from code: a new one starts and ends with a click.
async function nextPickClicks() {
  const { x, y } = desk.fixture.windows[0].centre;
  await moveTo(input, desk.fixture, x, y);
  desk.current = startPick(tintaro, {});
  await maskUnder(desk.fixture, x, y);
  await input.click(1);
  await completion(desk.current);
  assert.deepEqual(desk.current.events.map((e) => [e.event, e.hex]), [['mouseClick', '123456']]);
}

describe('stopTintaro', () => {
  const whens = [
    ['right after startTintaro, before the mask is up', async () => tintaro.stopTintaro()],
    ['with the mask up', async (pick) => {
      const { x, y } = desk.fixture.windows[0].centre;
      await maskUnder(desk.fixture, x, y);
      await waitForEvents(pick, 1);
      return tintaro.stopTintaro();
    }],
  ];
  for (const [name, stop] of whens) {
    it(`${name}: true, the pick ends as with Escape, and a new pick starts`, async () => {
      const { x, y } = desk.fixture.windows[0].centre;
      await moveTo(input, desk.fixture, x, y);
      const pick = (desk.current = startPick(tintaro, { onMouseMoveEnabled: true }));
      assert.equal(await stop(pick), true);
      await completion(pick);
      assert.deepEqual(pick.doneArgs, []);
      assert.deepEqual(pick.events.filter((e) => e.event === 'mouseClick'), []);
      await maskGone(desk.fixture);
      await nextPickClicks();
    });
  }

  it('from the listener, and false from the completion callback and afterwards', async () => {
    const { x, y } = desk.fixture.windows[0].centre;
    await moveTo(input, desk.fixture, x, y);
    const results = [];
    let inside;
    const pick = (desk.current = { events: [] });
    await new Promise((resolve) => {
      pick.handle = tintaro.startTintaro((e) => {
        pick.events.push(e);
        if (results.length === 0) results.push(tintaro.stopTintaro());
      }, (...args) => {
        pick.doneArgs = args;
        inside = tintaro.stopTintaro();
        pick.completed = true;
        resolve();
      }, { onMouseMoveEnabled: true });
    });
    assert.deepEqual({ results, inside, doneArgs: pick.doneArgs, after: tintaro.stopTintaro() },
      { results: [true], inside: false, doneArgs: [], after: false });
    assert.ok(pick.events.every((e) => e.event === 'mouseMove'));
    await maskGone(desk.fixture);
    await nextPickClicks();
  });
});

describe('pickColor with a signal', () => {
  it('an abort during the pick rejects with an AbortError; a new pick starts', async () => {
    const { x, y } = desk.fixture.windows[0].centre;
    await moveTo(input, desk.fixture, x, y);
    const controller = new AbortController();
    const moves = [];
    const picked = pickColor({ signal: controller.signal }, (hex) => moves.push(hex));
    await waitFor(() => moves.length >= 1, { what: 'a mouse-move color' });
    controller.abort();
    await assert.rejects(withTimeout(picked, 30000, 'the rejection'),
      (error) => error === controller.signal.reason && error.name === 'AbortError');
    await maskGone(desk.fixture);
    await nextPickClicks();
  });

  it('an already-aborted signal rejects with its reason and shows no mask', async () => {
    const reason = new Error('closed');
    await assert.rejects(pickColor({ signal: AbortSignal.abort(reason) }), (error) => error === reason);
    assert.equal(tintaro.stopTintaro(), false);
    assert.equal(await desk.fixture.find(MASK_CLASS), null);
  });
});

describe('the script side fails', () => {
  const childScript = path.join(__dirname, 'support', 'failure-child.js');
  function runChild(scenario) {
    const child = spawn(process.execPath, [childScript, tintaroPath, scenario], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => child.once('close', resolve));
    return withTimeout(exited, 60000, `the ${scenario} child to exit`).then((status) => ({ status, stderr }),
      (error) => { child.kill(); throw error; });
  }
  const own = (value) => ({ value, writable: true, enumerable: true, configurable: true });
  // Node's default policy, no flag: only napi_fatal_exception reports these.
  const cases = [
    ['a throwing listener reaches uncaughtException for each event; the pick goes on until stopped', 'listener',
      { stopped: true, doneArgs: 0, uncaught: ['listener failed'], atLeastTwo: true }],
    ['a throwing completion callback reaches uncaughtException, whose handler can start the next pick', 'completion',
      { uncaught: ['completion failed'], nextStarted: true, nextDone: 0 }],
    ['a throwing listener in a Worker reaches its \'error\' event; the mask goes with it', 'worker-listener',
      { errors: ['listener failed'], exitCode: 1, nextDone: 0 }],
    ['a throwing completion callback in a Worker reaches its \'error\' event', 'worker-completion',
      { errors: ['completion failed'], exitCode: 1, nextDone: 0 }],
  ];
  for (const [name, scenario, expected] of cases) {
    it(name, async () => {
      const { x, y } = desk.fixture.windows[0].centre;
      await moveTo(input, desk.fixture, x, y);
      const { status, stderr } = await runChild(scenario);
      assert.equal(status, 0, stderr);
      assert.doesNotMatch(stderr, /DEP0168/);
      const report = JSON.parse(stderr.split(/\r?\n/).find((l) => l.startsWith('{')));
      assert.deepEqual(report, expected);
      await maskGone(desk.fixture);
    });
  }

  it('event objects keep their own "event" and "hex" under setters on Object.prototype', async () => {
    const { x, y } = desk.fixture.windows[0].centre;
    await moveTo(input, desk.fixture, x, y);
    const { status, stderr } = await runChild('prototype');
    assert.equal(status, 0, stderr);
    const report = JSON.parse(stderr.split(/\r?\n/).find((l) => l.startsWith('{')));
    assert.deepEqual(report, {
      seen: [],
      events: [{ event: own('mouseMove'), hex: own('123456') }, { event: own('mouseMove'), hex: own('123456') }],
    });
  });
});
