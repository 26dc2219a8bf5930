'use strict';
// Run by readme-examples.test.js in the Windows node.exe under Wine
// (scripts/wine-node.sh --test): each example that the READMEs show runs in
// node.exe as a file of its own in the application folder PACKAGE_APP_DIR,
// over a window of color 1e90ff with the cursor at its centre; every pick it
// starts is ended as a user would, with a click over the mask or a region
// pick's overlay (or Escape).
// What an example may assume is written in readme-examples.test.js.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const input = require('../support/input.js');
const { ColorFixture } = require('../support/color-fixture.js');
const { waitFor, sleep, withTimeout } = require('../support/waits.js');
const { moveTo, MASK_CLASS } = require('../support/picking.js');
const { OVERLAY_CLASS } = require('../support/region-picking.js');
const { matchesOutput } = require('./support/readme-examples.js');
const { windowsPath } = require('./support/app.js');

if (!process.env.PACKAGE_APP_DIR) throw new Error('PACKAGE_APP_DIR is not set; run node --test tests/packages/readme-examples.test.js');
const appDir = windowsPath(process.env.PACKAGE_APP_DIR);
const examples = JSON.parse(fs.readFileSync(path.join(appDir, 'readme-examples', 'examples.json'), 'utf8'));

const BLUE = { left: 240, top: 160, width: 800, height: 480, color: '1e90ff' };
const CENTRE = { x: 640, y: 400 };
const EXAMPLE_TIMEOUT = 120000;
// How long the user looks at the color with the mask up before clicking.
const DWELL = 500;

describe('README examples in node.exe', () => {
  let fixture;
  before(async () => {
    fixture = await ColorFixture.start([BLUE]);
  });
  after(async () => {
    if (fixture) await fixture.close();
  });

  // A color pick's mask, or a region pick's overlay.
  const maskUnderCursor = async () => [MASK_CLASS, OVERLAY_CLASS].includes((await fixture.at(CENTRE.x, CENTRE.y)).className);

  for (const example of examples.filter((e) => e.run)) {
    it(`${example.where} (${example.kind})`, async () => {
      await moveTo(input, fixture, CENTRE.x, CENTRE.y);
      const child = spawn(process.execPath, [path.join(appDir, example.file)], { cwd: appDir, stdio: ['ignore', 'pipe', 'pipe'] });
      let stdout = '';
      let stderr = '';
      child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
      child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
      let exitStatus = null;
      const exited = new Promise((resolve, reject) => {
        child.once('error', reject);
        // 'close', not 'exit': the output is read to its end first.
        child.once('close', (code, signal) => { exitStatus = code ?? signal; resolve(exitStatus); });
      });
      const running = () => exitStatus === null;
      let picks = 0;
      try {
        const deadline = Date.now() + EXAMPLE_TIMEOUT;
        while (running()) {
          assert.ok(Date.now() < deadline, `the example did not end within ${EXAMPLE_TIMEOUT} ms:\n${stdout}\n${stderr}`);
          // A pick of the example: end it once its mask is up.
          if (await maskUnderCursor()) {
            picks++;
            await sleep(DWELL);
            if (example.escape) await input.key('Escape');
            else await input.click(1);
            await waitFor(async () => !running() || !(await maskUnderCursor()),
              { timeout: 30000, what: `the mask of pick ${picks} to go` });
          } else {
            await Promise.race([exited, sleep(50)]);
          }
        }
        const status = await withTimeout(exited, 10000, 'the exit status');
        assert.equal(status, 0, `exit status ${status}\n--- stdout\n${stdout}\n--- stderr\n${stderr}`);
        if (example.expected !== null) {
          assert.ok(matchesOutput(example.expected, stdout),
            `the output is not what the README shows (${picks} pick(s) ended)\n--- README\n${example.expected}--- printed\n${stdout}\n--- stderr\n${stderr}`);
        }
      } finally {
        if (running()) {
          child.kill();
          // A pick left running keeps its mask up over the next example.
          await waitFor(async () => !(await maskUnderCursor()), { timeout: 30000, what: 'the mask of a killed example to go' }).catch(() => {});
        }
      }
    });
  }
});
