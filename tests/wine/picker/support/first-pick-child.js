'use strict';
// The first pick of a fresh process, without a shown preview, whose completion
// callback throws; then a second pick. Reports on standard error: "started",
// "uncaught <message>" (the callback's exception, reported by the host),
// "next started", "next done".
//   node --force-node-api-uncaught-exceptions-policy=true first-pick-child.js <path of tintaro.node>

const tintaro = require(process.argv[2]);
const say = (text) => process.stderr.write(`${text}\n`);

process.on('uncaughtException', (error) => {
  say(`uncaught ${error.message}`);
  // The mark is released once the throwing callback has returned.
  setImmediate(() => {
    const next = tintaro.startTintaro(() => {}, () => say('next done'), { showPreview: false });
    say(next === undefined ? 'next refused' : 'next started');
  });
});

const handle = tintaro.startTintaro(() => {}, () => {
  throw new Error('completion callback failed');
}, { showPreview: false });
say(handle === undefined ? 'refused' : 'started');
