'use strict';
// The cases of a Worker, or the process, ending while a listener of one of the
// modules runs (teardown-child.js runs each), for the Wine test and the
// simulation test alike, and a runner for the child.
//   source, listener, ending   as teardown-child.js takes them
//   repeats                    Workers one after another in one child (with
//                              ending 'main-exit': children one after another)
//   events                     needs window events of the platform: the
//                              foreground changing, a window moving
//   control                    no listener is running as the Worker ends

const path = require('node:path');
const { spawn } = require('node:child_process');

const childScript = path.join(__dirname, 'teardown-child.js');

const CASES = [
  { name: "a watchWindows listener that spins", source: 'watch', listener: 'spin', ending: 'terminate', repeats: 3 },
  { name: 'a watchWindows listener in Atomics.wait', source: 'watch', listener: 'wait', ending: 'terminate', repeats: 3 },
  { name: 'a watchWindows listener doing 300 ms of work', source: 'watch', listener: 'work', ending: 'terminate', repeats: 3 },
  { name: 'a watchForeground listener that spins', source: 'foreground', listener: 'spin', ending: 'terminate', repeats: 3, events: true },
  { name: 'a watchForeground listener in Atomics.wait', source: 'foreground', listener: 'wait', ending: 'terminate', repeats: 3, events: true },
  { name: 'a watchForeground listener doing 300 ms of work', source: 'foreground', listener: 'work', ending: 'terminate', repeats: 3, events: true },
  { name: 'a 2 ms listener of a window dragged at 200 Hz, at a random moment', source: 'drag', listener: 'brief', ending: 'random', repeats: 10, events: true },
  { name: 'a 2 ms listener of 200 records a second, at a random moment', source: 'stream', listener: 'brief', ending: 'random', repeats: 10 },
  { name: "a startTintaro listener that spins", source: 'pick', listener: 'spin', ending: 'terminate', repeats: 3 },
  { name: "pickColor's onMove that spins", source: 'onmove', listener: 'spin', ending: 'terminate', repeats: 3 },
  { name: "a startTintaro completion callback that spins", source: 'ondone', listener: 'spin', ending: 'terminate', repeats: 3 },
  { name: "a reaction to pickColor's Promise that spins", source: 'promise', listener: 'spin', ending: 'terminate', repeats: 3 },
  { name: 'process.exit(0) in a watchWindows listener', source: 'watch', listener: 'exit', ending: 'none', repeats: 3 },
  { name: 'process.exit(0) in a watchForeground listener', source: 'foreground', listener: 'exit', ending: 'none', repeats: 3, events: true },
  { name: 'process.exit(0) in a startTintaro listener', source: 'pick', listener: 'exit', ending: 'none', repeats: 3 },
  { name: "process.exit(0) in pickColor's onMove", source: 'onmove', listener: 'exit', ending: 'none', repeats: 3 },
  { name: 'process.exit(0) in a startTintaro completion callback', source: 'ondone', listener: 'exit', ending: 'none', repeats: 3 },
  { name: 'the main thread exits during a watchWindows listener', source: 'watch', listener: 'spin', ending: 'main-exit', repeats: 2 },
  { name: 'the main thread exits during a watchForeground listener', source: 'foreground', listener: 'spin', ending: 'main-exit', repeats: 2, events: true },
  { name: 'the main thread exits during a startTintaro listener', source: 'pick', listener: 'spin', ending: 'main-exit', repeats: 2 },
  { name: "the main thread exits during pickColor's onMove", source: 'onmove', listener: 'spin', ending: 'main-exit', repeats: 2 },
  { name: 'control: terminated 300 ms after a watchWindows listener returned', source: 'watch', listener: 'quick', ending: 'late', repeats: 2, control: true },
  { name: 'control: terminated 300 ms after a startTintaro listener returned', source: 'pick', listener: 'quick', ending: 'late', repeats: 2, control: true },
  { name: 'control: a Worker spinning in a timer, terminated', source: 'timer', listener: 'spin', ending: 'terminate', repeats: 2, control: true },
  { name: 'control: the main thread exits while a Worker spins in a timer', source: 'timer', listener: 'spin', ending: 'main-exit', repeats: 2, control: true },
];

// The Worker's exit code: 1 after terminate(), 0 after its own process.exit(0).
const workerExitCode = (c) => (c.listener === 'exit' ? 0 : 1);

// Runs the child once with `repeats` Workers; resolves to its exit status and
// standard error. `timeoutMs`: a child still running then is killed (a hang).
function runChild(c, { repeats, sourceId, timeoutMs }) {
  return new Promise((resolve) => {
    const args = [childScript, c.source, c.listener, c.ending, String(repeats)];
    if (sourceId !== undefined) args.push(sourceId);
    const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    let hung = false;
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    child.stdout.resume();
    const timer = setTimeout(() => { hung = true; child.kill(); }, timeoutMs);
    // 'close': judged once the child's output has been read to its end.
    child.once('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stderr, hung });
    });
  });
}

// The lines a child must have written on standard error, in order.
function expectedLines(c, repeats) {
  if (c.ending === 'main-exit') return [];
  const lines = [];
  for (let i = 1; i <= repeats; i++) lines.push(`ended ${i} ${workerExitCode(c)}`);
  lines.push('all ended');
  return lines;
}

module.exports = { CASES, runChild, expectedLines };
