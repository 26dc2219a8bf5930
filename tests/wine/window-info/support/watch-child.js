'use strict';
// A node.exe child for the watch's ends (watch.test.js): argv[2] names the
// scenario, argv[3] a source id to follow. It reports on standard error, one
// line each.
//   exit-with-watch     opens a watch, says "watching", then process.exit(7)
//   end-after-close     opens a watch, closes it, says "closed"; the script
//                       ends, so the process must end too
//   throwing-listener   the listener throws; 'uncaughtException' sees it,
//                       says "uncaught <message>", and a second watch still
//                       gets its record: "second closed"
//   worker-terminated   a Worker opens a watch and is terminated; then a watch
//                       of this thread still gets its "closed" record
const { Worker } = require('node:worker_threads');
const { windowsPackage } = require('../../../modules.js');

const velquist = windowsPackage('velquist');
const [, , scenario, sourceId] = process.argv;
const say = (line) => process.stderr.write(`${line}\n`);

if (scenario === 'exit-with-watch') {
  velquist.watchWindows([sourceId], () => {});
  velquist.watchForeground(() => {});
  say('watching');
  setImmediate(() => process.exit(7));
} else if (scenario === 'end-after-close') {
  const watch = velquist.watchWindows([sourceId], () => {});
  const foreground = velquist.watchForeground(() => {});
  watch.close();
  foreground.close();
  say('closed');
} else if (scenario === 'throwing-listener') {
  process.on('uncaughtException', (error) => {
    say(`uncaught ${error.message}`);
    velquist.watchWindows(['window:0:0'], (record) => say(`second ${record.changes.join(',')}`));
  });
  velquist.watchWindows(['window:0:0'], () => { throw new Error('from the listener'); });
} else if (scenario === 'worker-terminated') {
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const velquist = require(workerData.packagePath);
    velquist.watchWindows([workerData.sourceId], () => {});
    velquist.watchForeground(() => {});
    parentPort.postMessage('watching');
    setInterval(() => {}, 1000);
  `, { eval: true, workerData: { packagePath: require.resolve('../../../../window-info'), sourceId } });
  worker.once('message', async () => {
    say('worker watching');
    const code = await worker.terminate();
    say(`worker ended ${code}`);
    const watch = velquist.watchWindows(['window:0:0'], (record) => {
      say(`main ${record.changes.join(',')}`);
      watch.close();
    });
  });
} else {
  say(`unknown scenario ${scenario}`);
  process.exitCode = 2;
}
