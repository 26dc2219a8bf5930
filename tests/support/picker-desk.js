'use strict';
// The desktop of a Wine picker test file: the color fixture's windows,
// started before the file's tests (with the DPI they were made at) and
// closed after them, and the pick the running test started, which is ended
// by a click after the test where a failure left it running.
//   const desk = pickerDesk(WINDOWS);
//   ... desk.fixture, desk.dpi; desk.current = startPick(tintaro, options);

const { before, after, afterEach } = require('node:test');

const input = require('./input.js');
const { ColorFixture } = require('./color-fixture.js');
const { endPick } = require('./picking.js');

function pickerDesk(windows) {
  const desk = { fixture: undefined, dpi: undefined, current: undefined };
  before(async () => {
    desk.fixture = await ColorFixture.start(typeof windows === 'function' ? windows() : windows);
    desk.dpi = await desk.fixture.dpi();
  });
  after(async () => {
    if (desk.fixture) await desk.fixture.close();
  });
  afterEach(async () => {
    await endPick(input, desk.fixture, desk.current);
    desk.current = undefined;
  });
  return desk;
}

module.exports = { pickerDesk };
