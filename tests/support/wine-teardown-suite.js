'use strict';
// The Wine suite of a Worker terminated, or exiting, or the process exiting,
// while a listener or completion callback of a module runs, in the Windows
// node.exe (tests/wine/hosts/teardown-*.test.js run it, a module's cases
// each, so that each has a wineserver of its own: Wine 10.0's can fail its own
// assertion after many short-lived processes with hooks): the
// Worker's 'exit' event comes, nothing ends the process (node-addon-api's
// fatal "Error::Error napi_define_properties" among others), and the process
// exits with status 0 by itself. Each case runs in a child node.exe
// (teardown-child.js, the cases in teardown-cases.js, which the simulation
// test runs too). Window events come from windows-fixture.exe,
// moved and brought to the front from here; Wine 8 sends no geometry or
// foreground events, so the cases that need them run on Wine 10 only.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');

const { CASES, runChild, expectedLines } = require('./teardown-cases.js');
const { WindowsFixture, scratchDir } = require('./windows-fixture.js');

const WINE_BED = process.env.WINE_BED || '8';
const NO_EVENTS = WINE_BED === '8' ? 'Wine 8 sends no window geometry or foreground events' : false;
// A child still running by then hangs: the test fails.
const CHILD_TIMEOUT_MS = 90000;

// The window changes a case needs, made while at least one case needs them:
// window 0 dragged back and forth at 200 Hz; windows 1 and 2 brought to the
// front in turn. One loop makes both, so that one request at a time goes to
// the fixture (its answers come in the order it finishes them).
class Drivers {
  constructor(fixture) {
    this.fixture = fixture;
    this.users = { drag: 0, foreground: 0 };
    this.loop = null;
    this.error = null;
  }

  start(kind) {
    this.users[kind]++;
    this.loop ??= this.run();
  }

  async run() {
    try {
      for (let turn = 0; this.users.drag > 0 || this.users.foreground > 0; turn++) {
        if (this.users.drag > 0) await this.fixture.drag(0, { steps: 20, dx: turn % 2 === 0 ? 2 : -2, dy: 0, periodMs: 5 });
        if (this.users.foreground > 0) await this.fixture.front(1 + (turn % 2));
        else await new Promise((resolve) => setTimeout(resolve, 20));
      }
    } catch (error) {
      this.error ??= error;
    } finally {
      this.loop = null;
    }
  }

  // Rejects with the first failure of a change the cases needed.
  async stop(kind) {
    this.users[kind]--;
    if (this.users.drag === 0 && this.users.foreground === 0) await this.loop;
    if (this.error) throw this.error;
  }
}

// `title` of the suite, `select(c)`: the cases it runs.
function teardownSuite(title, select) {
  let dir;
  let fixture;
  let drivers;
  before(async () => {
    if (NO_EVENTS || !CASES.filter(select).some((c) => c.source === 'drag' || c.source === 'foreground')) return;
    dir = scratchDir();
    fixture = await WindowsFixture.start([
      { state: 'normal', left: 100, top: 100, width: 300, height: 200, title: 'dragged' },
      { state: 'normal', left: 500, top: 150, width: 260, height: 180, title: 'front one' },
      { state: 'normal', left: 200, top: 400, width: 240, height: 160, title: 'front two' },
    ], { dir, exeName: 'moved-app.exe' });
    drivers = new Drivers(fixture);
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  // One child at a time: Wine 10.0's wineserver fails its own assertion
  // (add_queue_hook_count) when processes with hooks start and end beside
  // each other (before: 4 of 8 runs of all the cases, 4 children at once;
  // after: 0 of 12). The drivers serve every child that needs them.
  describe(title, { concurrency: 1 }, () => {
    for (const c of CASES.filter(select)) {
      const outcome = c.ending === 'main-exit' ? 'the process exits with status 0' : "the Worker's 'exit' comes, the process ends with status 0";
      it(`${c.name}: ${outcome}`, { skip: c.events && NO_EVENTS }, async () => {
        const runs = c.ending === 'main-exit' ? c.repeats : 1;
        const repeats = c.ending === 'main-exit' ? 1 : c.repeats;
        const driven = c.source === 'drag' || c.source === 'foreground' ? c.source : null;
        if (driven) drivers.start(driven);
        try {
          for (let run = 0; run < runs; run++) {
            const sourceId = c.source === 'drag' ? `window:${fixture.handles[0]}:0` : undefined;
            const { status, stderr, hung } = await runChild(c, { repeats, sourceId, timeoutMs: CHILD_TIMEOUT_MS });
            assert.ok(!hung, `the child hung: ${stderr}`);
            assert.doesNotMatch(stderr, /FATAL|terminate called|worker error/, stderr);
            assert.equal(status, 0, stderr);
            assert.deepEqual(stderr.split(/\r?\n/).filter((l) => l !== ''), expectedLines(c, repeats));
          }
        } finally {
          if (driven) await drivers.stop(driven);
        }
      });
    }
  });
}

module.exports = { teardownSuite };
