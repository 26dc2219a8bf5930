'use strict';
// A Worker that ends while a listener of one of the modules runs, in a process
// of its own, on either bed: the Windows node.exe with the packages, or Linux
// node with the simulation build (whose desktop this process drives itself).
//   node teardown-child.js <source> <listener> <ending> <repeats> [sourceId]
// Each repeat starts a Worker that makes `source` call a listener of its own:
//   watch       watchWindows of an id that names no window: one "closed" record
//   foreground  watchForeground, the foreground window changing (the test, or
//               this process in the simulation, brings windows to the front)
//   drag        watchWindows of `sourceId`, a window moved at 200 Hz (likewise)
//   stream      watchWindows of an absent id opened every 5 ms: a record each
//   pick        startTintaro's listener, mouse-move events
//   onmove      pickColor's onMove
//   ondone      startTintaro's completion callback (the pick stopped at its
//               first event)
//   promise     a reaction to pickColor's Promise (stopped likewise)
//   timer       a timer of the Worker's own, no module (a control)
// The listener, from its first call on:
//   spin        never returns          wait   Atomics.wait for ever
//   work        300 ms of work         brief  2 ms of work a call
//   quick       returns at once        exit   process.exit(0) in the Worker
// The ending, counted from the listener's first call:
//   terminate   worker.terminate() at once
//   random      worker.terminate() 0 to 300 ms later, at random
//   late        worker.terminate() 300 ms after the listener returned
//   main-exit   process.exit(0) on the main thread at once (one repeat)
//   none        the listener ends the Worker itself (listener "exit")
// Reports on standard error, one line each: "ended <i> <exit code>" for each
// Worker's 'exit' event, "all ended" after the last; "no exit" and status 3
// when a Worker has not ended 20 s after its ending, "no listener call" and
// status 4 when the listener was not called within 30 s (with whether the
// Worker had got as far as its listener's set-up). In the simulation a
// line "left <json>" follows: the hooks, threads with a message queue, event
// handles and timers still there. The process then ends by itself: its status
// must be 0.

const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');

const modules = require('../modules.js');

const onWindows = process.platform === 'win32';

function load() {
  if (onWindows) return { velquist: modules.windowsPackage('velquist'), tintaro: modules.windowsPackage('tintaro') };
  return { velquist: modules.simPackage('velquist'), tintaro: modules.simPackage('tintaro'), sim: modules.simModule('win32sim') };
}

function busy(ms) {
  const end = Date.now() + ms;
  while (Date.now() < end);
}

function runWorker() {
  const { source, listener: kind, sourceId } = workerData;
  const { velquist, tintaro } = load();
  let calls = 0;
  const listener = () => {
    if (++calls === 1) parentPort.postMessage('in');
    else if (kind !== 'brief') return;
    switch (kind) {
      case 'spin': for (;;);
      case 'wait': Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0); break;
      case 'work': busy(300); break;
      case 'brief': busy(2); break;
      case 'exit': process.exit(0); break;
      default: break;
    }
    if (calls === 1) parentPort.postMessage('out');
  };
  const stopOnce = () => { if (calls === 0) tintaro.stopTintaro(); };
  switch (source) {
    case 'watch': velquist.watchWindows(['window:0:0'], listener); break;
    case 'foreground': velquist.watchForeground(listener); break;
    case 'drag': velquist.watchWindows([sourceId], listener); break;
    case 'stream': setInterval(() => velquist.watchWindows(['window:0:0'], listener), 5); break;
    case 'pick': tintaro.startTintaro(listener, () => {}, { onMouseMoveEnabled: true }); break;
    case 'onmove': tintaro.pickColor({}, listener); break;
    case 'ondone': tintaro.startTintaro(stopOnce, listener, { onMouseMoveEnabled: true }); break;
    case 'promise': tintaro.pickColor({}, stopOnce).then(listener); break;
    case 'timer': setTimeout(listener, 10); break;
    default: throw new Error(`unknown source ${source}`);
  }
  parentPort.postMessage('ready');
  // Ended by its ending only, also where the watch has ended by itself.
  setInterval(() => {}, 1000);
}

// The simulated desktop changes as the real one does when the test drives it:
// the foreground window, or a window moving at 200 Hz. Returns a stop function.
function driveSimulation(sim, source) {
  if (source === 'foreground') {
    const windows = [0, 1].map((i) => sim.createWindow({ pid: 4200, title: `front ${i}`, rect: { left: 10 + i * 300, top: 10, right: 210 + i * 300, bottom: 210 } }));
    let turn = 0;
    const timer = setInterval(() => sim.setActiveWindow(windows[turn++ % 2]), 20);
    return { sourceId: undefined, stop: () => clearInterval(timer) };
  }
  if (source === 'drag') {
    const hwnd = sim.createWindow({ pid: 4200, title: 'dragged', rect: { left: 100, top: 100, right: 400, bottom: 300 } });
    let x = 100;
    const timer = setInterval(() => { x = x >= 600 ? 100 : x + 1; sim.setWindow(hwnd, { rect: { left: x, top: 100, right: x + 300, bottom: 300 } }); }, 5);
    return { sourceId: `window:${hwnd}:0`, stop: () => clearInterval(timer) };
  }
  return { sourceId: undefined, stop: () => {} };
}

async function runMain() {
  const [source, listener, ending, repeatsText, givenId] = process.argv.slice(2);
  const say = (line) => process.stderr.write(`${line}\n`);
  let drive = { sourceId: givenId, stop: () => {} };
  let sim = null;
  let baseline = null;
  if (!onWindows) {
    ({ sim } = load());
    baseline = sim.counts();
    sim.setProcess({ pid: 4200, imagePath: '\\Device\\HarddiskVolume3\\Apps\\app.exe' });
    // Picks tick by themselves.
    sim.setRealTime(true);
    drive = driveSimulation(sim, source);
  }
  for (let i = 1; i <= Number(repeatsText); i++) {
    const worker = new Worker(__filename, { workerData: { source, listener, sourceId: drive.sourceId ?? givenId } });
    worker.on('error', (error) => say(`worker error ${error.message}`));
    const exited = new Promise((resolve) => worker.once('exit', resolve));
    let endedAt = null;
    let ready = false;
    const end = (how) => {
      endedAt ??= Date.now();
      if (how === 'main-exit') process.exit(0);
      worker.terminate();
    };
    worker.on('message', (m) => {
      if (m === 'ready') ready = true;
      if (m === 'in' && ending === 'terminate') end('terminate');
      if (m === 'in' && ending === 'main-exit') end('main-exit');
      if (m === 'in' && ending === 'random') setTimeout(() => end('terminate'), Math.random() * 300);
      if (m === 'out' && ending === 'late') setTimeout(() => end('terminate'), 300);
      if (m === 'in' && ending === 'none') endedAt ??= Date.now();
    });
    const startedAt = Date.now();
    const watchdog = setInterval(() => {
      if (endedAt !== null && Date.now() - endedAt > 20000) {
        say(`no exit ${i}`);
        process.exit(3);
      }
      if (endedAt === null && Date.now() - startedAt > 30000) {
        say(`no listener call ${i} (${ready ? 'after' : 'before'} the Worker's set-up ended)`);
        process.exit(4);
      }
    }, 100);
    const code = await exited;
    clearInterval(watchdog);
    say(`ended ${i} ${code}`);
  }
  drive.stop();
  say('all ended');
  if (sim) {
    // What the Workers' watches and picks held is given back: hooks, the
    // picker's UI thread, timer and wake event.
    const noQueues = sim.waitForNoQueues(10000);
    const { eventHandles, timers } = sim.counts();
    say(`left ${JSON.stringify({ hooks: sim.winEventHooks().length, noQueues, eventHandles: eventHandles - baseline.eventHandles, timers })}`);
  }
}

if (isMainThread) runMain();
else runWorker();
