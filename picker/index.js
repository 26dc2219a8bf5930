'use strict';
// tintaro: the screen color picker module "tintaro" for 64-bit Windows, loaded
// by node-gyp-build from a local build of this folder (build/Release) or else
// the packaged prebuilds/win32-x64/tintaro.node, with the Promise layer of
// layer.js.

if (process.platform !== 'win32' || process.arch !== 'x64') {
  throw Object.assign(
    new Error(`tintaro runs only on 64-bit Windows (win32-x64); this process is ${process.platform}-${process.arch}`),
    { code: 'ERR_TINTARO_UNSUPPORTED_PLATFORM' });
}

// node-gyp-build chooses a binary by platform tags, not by name: when this
// package's own is missing it also looks in prebuilds/ beside the executable,
// where another module's binary may lie.
const binary = require('node-gyp-build').path(__dirname);
if (require('node:path').basename(binary) !== 'tintaro.node') {
  throw new Error(`tintaro: the binary found, ${binary}, is not tintaro.node`);
}
const api = require('./layer.js')(require(binary));

// One assignment per name, so that ES module importers see named exports.
exports.pickColor = api.pickColor;
exports.pickRegion = api.pickRegion;
exports.startTintaro = api.startTintaro;
exports.stopTintaro = api.stopTintaro;
