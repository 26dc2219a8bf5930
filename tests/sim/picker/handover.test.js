'use strict';
// The hand-over between the picker UI thread and the worker under load: a
// blocked or slow script thread, ticks faster than the listener, and clicks
// followed at once by the end of the pick.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const {
  load, usePickerSandbox, startCovering, completion, eventCount, escapePick, moveMouse, tick,
} = require('./support.js');

const { sim, tintaro } = load();

let running = null;
usePickerSandbox(sim);

function busyWait(ms) {
  const end = Date.now() + ms;
  while (Date.now() < end);
}

const hexOf = (i) => i.toString(16).padStart(6, '0').match(/../g).reverse().join('');

describe('hand-over under load', () => {
  it('a blocked, then slow, script thread holds up neither sampling nor the click', async () => {
    // Strip i (10 px wide) has color i; the cursor goes one strip further each tick.
    const TICKS = 60;
    for (let i = 1; i <= TICKS; i++) sim.fillScreen({ left: i * 10, top: 0, right: i * 10 + 10, bottom: 1080 }, i);
    sim.mouseMove({ x: 15, y: 500 });
    running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true }, { listener: () => busyWait(5) });
    // The script thread stays blocked for all these ticks: the UI thread
    // still handles each of them.
    for (let i = 2; i <= TICKS; i++) {
      sim.mouseMove({ x: i * 10 + 5, y: 500 });
      tick(sim);
    }
    sim.mouseUp('left');
    await completion(running, 30000);
    const events = running.events;
    const click = events[events.length - 1];
    assert.deepEqual(click, { event: 'mouseClick', hex: hexOf(TICKS) });
    const moves = events.slice(0, -1);
    assert.ok(moves.every((e) => e.event === 'mouseMove'), 'only mouseMove before the click');
    // Each sample is forwarded once at most and in the order taken (samples
    // the worker was late for merged into later ones): the tick numbers the
    // colors carry go strictly up, from 1 to at most TICKS.
    const order = moves.map((e) => parseInt(e.hex.match(/../g).reverse().join(''), 16));
    order.forEach((n, i) => assert.ok(n > (i === 0 ? 0 : order[i - 1]) && n <= TICKS, `tick numbers ${order}`));
    assert.equal(running.eventsAfterDone, 0);
  });

  for (const [name, listener] of [['a quick listener', undefined], ['a slow listener', () => busyWait(3)]]) {
    it(`a click followed at once by the end always arrives (${name}), "nonEvent" never`, async () => {
      for (let round = 0; round < 25; round++) {
        sim.setScreenColor(round);
        running = await startCovering(sim, tintaro, { onMouseMoveEnabled: round % 2 === 0 }, { listener });
        tick(sim);
        sim.mouseUp(round % 3 === 0 ? 'right' : 'left');
        await completion(running);
        const names = running.events.map((e) => e.event);
        assert.equal(names.filter((n) => n === 'mouseClick').length, 1, `round ${round}: one click in ${JSON.stringify(running.events)}, completion ${running.doneArgs}`);
        assert.equal(names[names.length - 1], 'mouseClick', `round ${round}: the click comes last`);
        assert.ok(!names.includes('nonEvent'));
        assert.equal(running.events[running.events.length - 1].hex, hexOf(round));
        running = null;
      }
    });
  }

  it('Escape right after a burst of ticks forwards only samples', async () => {
    for (let round = 0; round < 10; round++) {
      sim.setScreenColor(0xabcdef);
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
      tick(sim, 5);
      // Samples not yet taken when the pick ends are dropped, so wait for one.
      await eventCount(running, 1);
      await escapePick(sim, running);
      assert.ok(running.events.length >= 1);
      assert.ok(running.events.every((e) => e.event === 'mouseMove' && e.hex === 'efcdab'));
      running = null;
    }
  });
});

describe('samples the worker is late for', () => {
  const STRIPS = 6;
  const move = (i) => ({ event: 'mouseMove', hex: hexOf(i) });
  const click = (i) => ({ event: 'mouseClick', hex: hexOf(i) });
  // [name, done while the worker is held, done after it is let go, events]
  const cases = [
    ['merge into the newest, which arrives once', () => {},
      async () => { await eventCount(running, 2); sim.mouseUp('left'); },
      [move(1), move(STRIPS), click(STRIPS)]],
    ['merge into a click made before the worker looks', () => sim.mouseUp('left'), () => {},
      [move(1), click(STRIPS)]],
    ['are dropped by an Escape made before the worker looks', () => sim.key('Escape'), () => {},
      [move(1)]],
  ];
  for (const [name, whileHeld, afterwards, expected] of cases) {
    it(name, async () => {
      // Strip i (100 px wide) has color i; one tick on each strip.
      for (let i = 1; i <= STRIPS; i++) sim.fillScreen({ left: i * 100, top: 0, right: i * 100 + 100, bottom: 1080 }, i);
      sim.mouseMove({ x: 150, y: 500 });
      running = await startCovering(sim, tintaro, { onMouseMoveEnabled: true });
      await eventCount(running, 1);
      // The worker stays in its wait while the UI thread samples strips 2 on.
      sim.holdEventWaits(true);
      try {
        for (let i = 2; i <= STRIPS; i++) {
          moveMouse(sim, i * 100 + 50, 500);
          tick(sim);
        }
        sim.setActiveWindow(running.mask);
        whileHeld();
        assert.ok(sim.waitIdle(10000), 'the UI thread has handled it, or ended');
      } finally {
        sim.holdEventWaits(false);
      }
      await afterwards();
      await completion(running);
      assert.deepEqual(running.events, expected);
    });
  }
});
