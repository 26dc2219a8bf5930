'use strict';
// Shared helpers for the picker tests on the simulated desktop: loading the
// modules, starting and ending picks, driving the virtual clock, and running a
// scenario in a child node process (for standard output and LD_PRELOAD).

const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { beforeEach, afterEach } = require('node:test');

const { repoRoot, simBuildDir: buildDir, simModulePath, simLibraryPath } = require('../../modules.js');
const { waitFor } = require('../../support/waits.js');

const tintaroPath = simModulePath('tintaro');
const simPath = simModulePath('win32sim');

const MASK_CLASS = 'picker_mask_win_cls';
const PREVIEW_CLASS = 'picker_color_win_cls';
const TICK_MS = 100;

function load() {
  return { sim: require(simPath), tintaro: require(tintaroPath) };
}

// Polls a condition on the event loop (so that thread-safe calls get through)
// until it holds; generous time-out.
const waitUntil = (condition, what, timeoutMs = 10000) => waitFor(condition, { what, timeout: timeoutMs, interval: 2 });

// Settles a promise into { value } or { error } without throwing.
function outcome(promise) {
  const result = { settled: false };
  result.done = promise.then(
    (value) => Object.assign(result, { settled: true, value }),
    (error) => Object.assign(result, { settled: true, error }));
  return result;
}

// The picks startPick has started during the current test of a sandbox.
let sandboxPicks = null;

// Starts a pick and records what reaches the script: each listener call with
// its `this`, and the completion callback's arguments and `this`.
function startPick(tintaro, options, { listener } = {}) {
  const pick = { events: [], listenerThis: [], eventsAfterDone: 0, finished: false };
  pick.done = new Promise((resolve) => {
    pick.external = tintaro.startTintaro(
      function onEvent(event) {
        if (pick.finished) pick.eventsAfterDone++;
        pick.events.push(event);
        pick.listenerThis.push(this);
        if (listener) listener(event);
      },
      function onDone(...args) {
        pick.finished = true;
        pick.doneArgs = args;
        pick.doneThis = this;
        resolve(pick);
      },
      options,
    );
  });
  if (sandboxPicks) sandboxPicks.push(pick);
  return pick;
}

async function completion(pick, timeoutMs = 10000) {
  await waitUntil(() => pick.finished, 'the completion callback', timeoutMs);
  return pick;
}

async function eventCount(pick, count, timeoutMs = 10000) {
  await waitUntil(() => pick.events.length >= count, `${count} picker event(s)`, timeoutMs);
}

// Waits for the picker's mask window and for its UI thread to be idle.
function waitForMask(sim) {
  const mask = sim.waitForWindow(MASK_CLASS, { timeoutMs: 10000 });
  if (!mask) throw new Error('the mask window did not appear');
  if (!sim.waitIdle(10000)) throw new Error('the picker UI thread did not become idle');
  return mask;
}

// Lets the 100 ms timer fire `count` times, each tick handled before the next.
function tick(sim, count = 1) {
  for (let i = 0; i < count; i++) {
    sim.advanceTime(TICK_MS);
    if (!sim.waitIdle(10000)) throw new Error('the picker UI thread did not become idle');
  }
}

function moveMouse(sim, x, y) {
  sim.mouseMove({ x, y });
  if (!sim.waitIdle(10000)) throw new Error('the picker UI thread did not become idle');
}

// Ends a running pick with Escape (the mask gets the keyboard first) and waits
// for its completion.
async function escapePick(sim, pick) {
  if (pick.finished) return pick;
  const mask = sim.waitForWindow(MASK_CLASS, { timeoutMs: 1000 });
  if (mask) {
    sim.setActiveWindow(mask);
    sim.key('Escape');
  }
  return completion(pick);
}

// The set-up of every picker test file. Before each test: a clean desktop,
// and `sandbox.baseline`, the counts it starts from. After it: the picks the
// test started through startPick (`sandbox.running`) and left running end
// with Escape, `end` ends those the file starts some other way, a mask still
// up gets Escape too; then the UI thread must be gone, every pick's worker
// deleted (its wake event closed, so the next test can start a pick) and,
// with checkGdi, every DC and GDI object made during the test released.
function usePickerSandbox(sim, { checkGdi = false, end } = {}) {
  const sandbox = { baseline: null, running: [] };
  beforeEach(() => {
    sim.reset();
    sandbox.baseline = sim.counts();
    sandbox.running = [];
    sandboxPicks = sandbox.running;
  });
  afterEach(async () => {
    sandboxPicks = null;
    if (end) await end();
    // A refused call (no External) has no pick to end.
    for (const pick of sandbox.running) if (pick.external !== undefined) await escapePick(sim, pick);
    const mask = sim.listWindows().find((w) => w.className === MASK_CLASS && !w.foreign);
    if (mask) {
      sim.setActiveWindow(mask.hwnd);
      sim.key('Escape');
    }
    assert.ok(sim.waitForNoQueues(10000), 'the UI thread ends');
    await workersDeleted(sim, sandbox.baseline);
    if (checkGdi) {
      const { dcs, gdiObjects } = sim.counts();
      assert.equal(dcs, sandbox.baseline.dcs, 'every DC released');
      assert.equal(gdiObjects, sandbox.baseline.gdiObjects, 'every brush deleted');
    }
  });
  return sandbox;
}

// Waits until every pick's worker is deleted, which closes its wake event:
// that comes after the completion callback has returned.
function workersDeleted(sim, baseline) {
  return waitUntil(() => sim.counts().eventHandles === baseline.eventHandles, 'the workers to be deleted');
}

// Starts a pick that `api` makes fail (a failNext `rule` with its error)
// before the message loop; checks that it completes with one Error naming the
// call and the error code, and with no event. Returns the pick.
async function failingPick(sim, tintaro, api, rule) {
  sim.failNext(api, rule);
  const pick = startPick(tintaro, { onMouseMoveEnabled: true });
  await completion(pick);
  assert.deepEqual(pick.events, []);
  assert.equal(pick.doneArgs.length, 1);
  assert.ok(pick.doneArgs[0] instanceof Error);
  assert.equal(pick.doneArgs[0].message, `${api} failed (GetLastError ${rule.error})`);
  assert.deepEqual({ ...pick.doneArgs[0] }, { code: 'ERR_TINTARO_PLATFORM', syscall: api, errno: rule.error });
  return pick;
}

// Starts a pick, waits for its mask and spreads it with one tick.
async function startCovering(sim, tintaro, options, extra) {
  const pick = startPick(tintaro, options, extra);
  pick.mask = waitForMask(sim);
  tick(sim);
  return pick;
}

function previewWindow(sim) {
  return sim.listWindows().find((w) => w.className === PREVIEW_CLASS && !w.foreign) || null;
}

// Runs `node -e <script>` with the module paths in the environment and
// collects its output lines, the texts the script marked (`marks`: lines that
// begin with '#', see childPrelude) and the exit status. The module writes its
// progress lines whole, so a mark never shares a line with one.
function runChild(script, { env = {}, nodeOptions = [], timeoutMs = 60000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [...nodeOptions, '-e', script], {
      env: { ...process.env, TINTARO_NODE: tintaroPath, WIN32SIM_NODE: simPath, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`child timed out\n${stdout}\n${stderr}`));
    }, timeoutMs);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      const lines = stdout.split('\n').filter((l) => l !== '');
      const marks = lines.filter((l) => l.startsWith('#')).map((l) => l.slice(1));
      resolve({ code, signal, stdout, stderr, lines, marks });
    });
  });
}

// Helpers for child scripts, as source text placed before the scenario.
const childPrelude = `
const sim = require(process.env.WIN32SIM_NODE);
const tintaro = require(process.env.TINTARO_NODE);
const { waitFor } = require(${JSON.stringify(path.join(__dirname, '..', '..', 'support', 'waits.js'))});
const waitUntil = (cond) => waitFor(cond, { timeout: 10000, interval: 2, what: 'the child\\'s condition' });
const mark = (text) => process.stdout.write('#' + text + '\\n');
const tick = () => { sim.advanceTime(100); sim.waitIdle(10000); };
const escapeMask = () => {
  const mask = sim.waitForWindow('${MASK_CLASS}', { timeoutMs: 10000 });
  sim.waitIdle(10000);
  sim.setActiveWindow(mask);
  sim.key('Escape');
};
// Starts a pick, marks '<name> true' (started) or '<name> false' (refused),
// and ends a started one with Escape, marking '<name> done'.
const pickAgain = async (name) => {
  let done = false;
  const started = tintaro.startTintaro(() => {}, () => { done = true; });
  mark(name + ' ' + require('node:util').types.isExternal(started));
  if (started === undefined) return;
  escapeMask();
  await waitUntil(() => done);
  mark(name + ' done');
};
`;

module.exports = {
  repoRoot,
  buildDir,
  tintaroPath,
  simPath,
  simLibraryPath,
  MASK_CLASS,
  PREVIEW_CLASS,
  TICK_MS,
  load,
  usePickerSandbox,
  workersDeleted,
  waitUntil,
  outcome,
  startPick,
  completion,
  eventCount,
  waitForMask,
  tick,
  moveMouse,
  escapePick,
  failingPick,
  startCovering,
  previewWindow,
  runChild,
  childPrelude,
};
