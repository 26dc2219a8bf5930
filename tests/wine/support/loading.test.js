'use strict';
// The Windows modules load in node.exe and in a host with another name: their
// Node-API imports are bound to whichever executable of the process exports
// Node-API, not to a file called node.exe.

const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { renamedHost, runScript } = require('./host.js');

const prebuilds = path.resolve(__dirname, '..', '..', '..', 'prebuilds', 'win32-x64');
const MODULES = [
  { file: 'velquist.node', exports: ['getWindowInfoLists', 'enumerateMaximizeWindows'] },
  { file: 'tintaro.node', exports: ['startTintaro'] },
];

describe('loading the Windows modules', () => {
  const hosts = { 'node.exe': process.execPath };
  before(async () => {
    hosts['RecorderApp.exe'] = await renamedHost('RecorderApp.exe');
  });

  for (const hostName of ['node.exe', 'RecorderApp.exe']) {
    for (const { file, exports } of MODULES) {
      it(`${file} in ${hostName}`, async () => {
        const modulePath = path.join(prebuilds, file);
        const { status, stdout, stderr } = await runScript(
          hosts[hostName],
          `const m = require(${JSON.stringify(modulePath)});
           process.stdout.write(JSON.stringify({ host: process.execPath, keys: Object.keys(m) }));`,
        );
        assert.equal(status, 0, stderr);
        const result = JSON.parse(stdout.slice(stdout.indexOf('{')));
        assert.equal(path.basename(result.host), hostName);
        assert.deepEqual(result.keys, exports);
      });
    }
  }
});
