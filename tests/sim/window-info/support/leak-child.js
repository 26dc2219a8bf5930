'use strict';
// Run by memory.test.js under AddressSanitizer with leak detection: every way
// out of getWindowInfoLists, many times over, and watches opened, fed and
// closed with records pending, then a normal exit, at which LeakSanitizer
// reports what was never released. Prints "done <calls>".

const fs = require('node:fs');
const { sim, list, getWindowInfoLists } = require('./load.js');

const asan = fs.readFileSync('/proc/self/maps', 'utf8').includes('libasan');
if (!asan) throw new Error('AddressSanitizer is not loaded');

sim.setProcess({ pid: 100, imagePath: '\\Device\\HarddiskVolume3\\Apps\\recorder.exe' });
sim.setProcess({ pid: 200, imagePath: '\\Device\\HarddiskVolume3\\dir\\' });
const a = sim.createWindow({ pid: 100, rect: { left: -8, top: -8, right: 800, bottom: 600 } });
const b = sim.createWindow({ pid: 200 });
const ids = [`w:${a}:0`, `w:${b}:1`, 'w:0:2', 'skipped', `w:${a}:3`];

let calls = 0;
const attempt = (fn) => {
  calls += 1;
  try { fn(); } catch { /* every failure is an exception here */ }
};

for (let round = 0; round < 3; round++) {
  attempt(() => list(ids));
  attempt(() => list([...ids, 7]));
  attempt(() => getWindowInfoLists(`${JSON.stringify(ids)} trailing`));
  for (let skip = 0; skip < 40; skip++) {
    sim.failAllocations({ kind: 'malloc', count: 1, skip });
    attempt(() => list(ids));
  }
  sim.failAllocations({ kind: 'malloc', count: 0 });
  for (const api of ['K32GetProcessImageFileNameW', 'WideCharToMultiByte', 'OpenProcess']) {
    sim.failNext(api, { skip: round });
    attempt(() => list(ids));
  }
}
// Watches: records delivered, records pending at close, a watch that ends by
// itself, and allocations failing while a watch reads its windows.
async function watches() {
  const { simPackage } = require('../../../modules.js');
  const api = simPackage('velquist');
  const delivered = () => new Promise((resolve) => setImmediate(resolve));
  for (let round = 0; round < 3; round++) {
    const windows = api.watchWindows([`w:${a}:0`, `w:${b}:1`, 'w:0:2'], () => {});
    const foreground = api.watchForeground(() => {});
    sim.setWindow(a, { rect: { left: round, top: 0, right: 800, bottom: 600 } });
    sim.setActiveWindow(round % 2 ? a : b);
    sim.waitIdle(5000);
    await delivered();
    sim.setWindow(b, { title: `pending ${round}` });
    sim.waitIdle(5000);
    windows.close();
    foreground.close();
    api.watchWindows(['w:0:0'], () => {});
    await delivered();
    calls += 1;
  }
  for (let skip = 0; skip < 10; skip++) {
    sim.failAllocations({ kind: 'malloc', count: 1, skip });
    attempt(() => api.watchWindows([`w:${a}:0`, `w:${b}:1`], () => {}).close());
  }
  sim.failAllocations({ kind: 'malloc', count: 0 });
}

watches().then(() => process.stdout.write(`done ${calls}\n`));
