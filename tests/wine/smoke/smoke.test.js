'use strict';
// Both packages in the node.exe an application runs, down to the oldest one
// the packages support (18.0.0): each loads through its own loader, velquist
// describes a real window, and tintaro runs one pick ended by a click and one
// ended by Escape. node:test as 18.0.0 has it: test() and subtests only.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');

const input = require('../../support/input.js');
const { windowsPackage } = require('../../modules.js');
const { ColorFixture } = require('../../support/color-fixture.js');
const { startPick, completion, moveTo, maskUnder, endPick } = require('../../support/picking.js');
const { WindowsFixture, scratchDir } = require('../../support/windows-fixture.js');

test(`velquist and tintaro in node.exe ${process.version}`, async (t) => {
  const velquist = windowsPackage('velquist');
  const tintaro = windowsPackage('tintaro');

  await t.test('velquist reports a fixture window where it lies, owned by its process', async () => {
    const dir = scratchDir();
    const fixture = await WindowsFixture.start([{ state: 'normal', left: 100, top: 120, width: 300, height: 200 }],
      { dir, exeName: 'smoke-owner.exe' });
    try {
      const id = `window:${fixture.handles[0]}:0`;
      const [record] = velquist.getWindowInfoLists(JSON.stringify([id]));
      assert.deepEqual(
        [record.chrome_source_id, record.owner_name, record.owner_pid, record.pos_x, record.pos_y, record.width, record.height],
        [id, 'smoke-owner.exe', String(fixture.pid), '100.000000', '120.000000', '300.000000', '200.000000']);
    } finally {
      await fixture.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  await t.test('tintaro: a click ends a pick with the color under it; Escape ends one without a click', async () => {
    const fixture = await ColorFixture.start([{ left: 200, top: 200, width: 200, height: 150, color: '2468ac' }]);
    let pick;
    try {
      const { x, y } = fixture.windows[0].centre;
      await moveTo(input, fixture, x, y);
      pick = startPick(tintaro, { onMouseMoveEnabled: false });
      await maskUnder(fixture, x, y);
      await input.click(1);
      await completion(pick);
      assert.deepEqual(pick.events.map(({ event, hex }) => ({ event, hex })), [{ event: 'mouseClick', hex: '2468ac' }]);
      assert.deepEqual(pick.doneArgs, []);

      await moveTo(input, fixture, x + 10, y + 10);
      pick = startPick(tintaro, { onMouseMoveEnabled: false });
      await maskUnder(fixture, x + 10, y + 10);
      await input.key('Escape');
      await completion(pick);
      assert.deepEqual(pick.events, []);
      assert.deepEqual(pick.doneArgs, []);
    } finally {
      await endPick(input, fixture, pick);
      await fixture.close();
    }
  });
});
