'use strict';
// An application's use of tintaro, loaded by name: one pick through the
// Promise layer. Says "moving" on standard error at the first mouse-move
// color (the test then clicks or presses Escape) and prints one line
// "result <JSON>" at the end; the module writes its own progress lines too.
//   node pick.js

const { pickColor } = require('tintaro');

let firstMove;
let busy;
const pick = pickColor({ showText: true }, (hex) => {
  if (firstMove === undefined) {
    firstMove = hex;
    // A second pick while this one runs is refused.
    pickColor().then(() => { busy = 'started'; }, (error) => { busy = error.code; })
      .then(() => process.stderr.write('moving\n'));
  }
});
pick.then(
  (color) => process.stdout.write(`result ${JSON.stringify({ host: process.execPath, color, busy, firstMove })}\n`),
  (error) => {
    process.stdout.write(`result ${JSON.stringify({ error: String(error && error.stack) })}\n`);
    process.exitCode = 1;
  });
