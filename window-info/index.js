'use strict';
// velquist: the module "systemRecord" for 64-bit Windows, loaded by
// node-gyp-build from a local build of this folder (build/Release) or else the
// packaged prebuilds/win32-x64/velquist.node, with the array layer of layer.js.

if (process.platform !== 'win32' || process.arch !== 'x64') {
  throw Object.assign(
    new Error(`velquist runs only on 64-bit Windows (win32-x64); this process is ${process.platform}-${process.arch}`),
    { code: 'ERR_VELQUIST_UNSUPPORTED_PLATFORM' });
}

// node-gyp-build chooses a binary by platform tags, not by name: when this
// package's own is missing it also looks in prebuilds/ beside the executable,
// where another module's binary may lie.
const binary = require('node-gyp-build').path(__dirname);
if (require('node:path').basename(binary) !== 'velquist.node') {
  throw new Error(`velquist: the binary found, ${binary}, is not velquist.node`);
}
const api = require('./layer.js')(require(binary));

// One assignment per name, so that ES module importers see named exports.
exports.getWindowInfo = api.getWindowInfo;
exports.getWindows = api.getWindows;
exports.listWindows = api.listWindows;
exports.getForegroundWindow = api.getForegroundWindow;
exports.listMonitors = api.listMonitors;
exports.watchWindows = api.watchWindows;
exports.watchForeground = api.watchForeground;
exports.getWindowInfoLists = api.getWindowInfoLists;
exports.enumerateMaximizeWindows = api.enumerateMaximizeWindows;
