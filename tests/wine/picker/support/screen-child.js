'use strict';
// A pick in a process of its own, for the screen tests:
//   node screen-child.js <path of tintaro.node> [<paths of libraries to load first>...]
// The libraries set up the host before the picker loads: creation-awareness.node
// marks each window with its creating thread's DPI awareness;
// unaware-threads.node makes every thread started afterwards, the picker's UI
// thread among them, begin DPI unaware (as in a host without a DPI manifest
// on Windows); per-monitor-v2-process.node declares the whole process
// per-monitor v2 aware (as an application's manifest does). Reports on standard
// error "event <name> <hex>" for each event and "done <argument count>" from
// the completion callback.

const [, , tintaroPath, ...firstPaths] = process.argv;
for (const first of firstPaths) process.dlopen({ exports: {} }, first);
const tintaro = require(tintaroPath);

const handle = tintaro.startTintaro(
  (ev) => process.stderr.write(`event ${ev.event} ${ev.hex}\n`),
  (...args) => process.stderr.write(`done ${args.length}\n`),
  { onMouseMoveEnabled: true },
);
if (handle === undefined) throw new Error('the pick did not start');
