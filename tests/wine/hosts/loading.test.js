'use strict';
// The Windows modules load wherever Node-API lives in the process: node.exe,
// a copy of it under another name, an application that exports Node-API from
// its own executable, and one that takes it from a node.dll beside it. Their
// Node-API imports name node.exe; the delay-load hook must bind them to the
// module that really provides them.

const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { renamedHost, runInHost, runScript } = require('../../support/host.js');
const { windowsModulePath, windowsHelperPath } = require('../../modules.js');


const MODULES = [
  { file: 'velquist.node', pkg: 'velquist', name: 'systemRecord', exports: ['getWindowInfoLists', 'enumerateMaximizeWindows',
    'getWindowDetailLists', 'enumerateCaptureWindows', 'getForegroundWindowInfo', 'enumerateMonitorInfos',
    'watchWindowChanges', 'watchForegroundChanges', 'closeWatch'] },
  { file: 'tintaro.node', pkg: 'tintaro', name: 'tintaro', exports: ['startTintaro', 'stopTintaro', 'startRegionPick'] },
];

describe('the Windows modules in node', () => {
  const hosts = { 'node.exe': process.execPath };
  before(async () => {
    hosts['RecorderApp.exe'] = await renamedHost('RecorderApp.exe');
  });

  for (const hostName of ['node.exe', 'RecorderApp.exe']) {
    for (const { file, pkg, exports } of MODULES) {
      it(`${file} loads in ${hostName}`, async () => {
        const modulePath = windowsModulePath(pkg);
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

describe('the Windows modules in embedding applications', () => {
  const HOSTS = [
    { what: 'Node-API exported by the executable', exe: windowsHelperPath('exe-host.exe'), provider: 'exe-host.exe' },
    { what: 'Node-API from node.dll beside it', exe: windowsHelperPath('embedder/embedder.exe'), provider: 'node.dll' },
  ];
  for (const { what, exe, provider } of HOSTS) {
    for (const { file, pkg, name } of MODULES) {
      it(`${file} registers with ${provider} (${what})`, async () => {
        const modulePath = windowsModulePath(pkg);
        const { status, stdout } = await runInHost(exe, [modulePath]);
        assert.deepEqual(stdout.trim().split(/\r?\n/), [
          `registered ${name} version 1 in ${provider}`,
          `loaded ${modulePath}`,
        ]);
        assert.equal(status, 0);
      });
    }
  }
});
