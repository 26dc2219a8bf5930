'use strict';
// Window geometry read from a thread that starts DPI unaware:
//   node dpi-child.js <path of unaware-threads.node> <JSON list of source ids>
// Loads unaware-threads.node first (every thread started afterwards begins
// unaware, as in a host without a DPI manifest on Windows), then loads
// velquist in a worker thread and prints, as JSON on standard output, what
// getWindowInfoLists, getWindows and listMonitors give there.

const { Worker } = require('node:worker_threads');
const path = require('node:path');

const [, , unawarePath, ids] = process.argv;
process.dlopen({ exports: {} }, unawarePath);

const modules = path.join(__dirname, '..', '..', '..', 'modules.js');
const source = `
  const { parentPort, workerData } = require('node:worker_threads');
  const velquist = require(workerData.modules).windowsPackage('velquist');
  const ids = JSON.parse(workerData.ids);
  parentPort.postMessage({
    legacy: velquist.getWindowInfo(ids),
    details: velquist.getWindows(ids),
    monitors: velquist.listMonitors(),
  });`;
const worker = new Worker(source, { eval: true, workerData: { modules, ids } });
worker.once('message', (answer) => process.stdout.write(JSON.stringify(answer)));
worker.once('error', (error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exitCode = 1;
});
