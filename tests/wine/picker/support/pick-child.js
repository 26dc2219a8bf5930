'use strict';
// One pick in a process of its own, so that its standard output holds only the
// module's progress lines. Reports on standard error: "refused" once a second
// pick was refused during the pick, "event <name> <hex>" for the click,
// "done" from the completion callback (after a refused pick there).
//   node pick-child.js <path of tintaro.node>

const tintaro = require(process.argv[2]);

let refused = false;
const handle = tintaro.startTintaro(
  (ev) => {
    if (!refused) {
      refused = true;
      if (tintaro.startTintaro(() => {}, () => {}) !== undefined) throw new Error('second pick was not refused');
      process.stderr.write('refused\n');
    }
    if (ev.event !== 'mouseMove') process.stderr.write(`event ${ev.event} ${ev.hex}\n`);
  },
  (...args) => {
    if (args.length !== 0) throw new Error(`completion with arguments: ${args}`);
    if (tintaro.startTintaro(() => {}, () => {}) !== undefined) throw new Error('pick inside completion was not refused');
    process.stderr.write('done\n');
  },
  { onMouseMoveEnabled: true, unknownKey: 1, showText: false },
);
if (handle === undefined) throw new Error('the pick did not start');
