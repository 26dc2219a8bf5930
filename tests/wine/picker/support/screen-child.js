'use strict';
// A pick in a process of its own, for the screen tests:
//   node screen-child.js <path of tintaro.node> [<path of unaware-threads.node>]
// With the second path that library is loaded first, so that every thread
// started afterwards, the picker's UI thread among them, begins DPI unaware
// (as in a host without a DPI manifest on Windows). Reports on standard
// error "event <name> <hex>" for each event and "done <argument count>" from
// the completion callback.

const [, , tintaroPath, unawarePath] = process.argv;
if (unawarePath) process.dlopen({ exports: {} }, unawarePath);
const tintaro = require(tintaroPath);

const handle = tintaro.startTintaro(
  (ev) => process.stderr.write(`event ${ev.event} ${ev.hex}\n`),
  (...args) => process.stderr.write(`done ${args.length}\n`),
  { onMouseMoveEnabled: true },
);
if (handle === undefined) throw new Error('the pick did not start');
