'use strict';
// The simulation build of velquist and the control surface of the simulated
// desktop it runs on (build/sim, or SIM_BUILD_DIR for another build tree).

const { repoRoot, simBuildDir: buildDir, simModule } = require('../../../modules.js');

const sim = simModule('win32sim');
const velquist = simModule('velquist');

const KEYS = [
  'window_name', 'id', 'pos_x', 'pos_y', 'width', 'height', 'owner_name', 'owner_pid',
  'type', 'chrome_source_id', 'is_maximize', 'is_minimize', 'is_visible',
];

// The record of an id whose handle names no window.
function noWindowRecord(sourceId) {
  return {
    window_name: '', id: '1', pos_x: '0.000000', pos_y: '0.000000', width: '0.000000',
    height: '0.000000', owner_name: 'unknown', owner_pid: '0', type: '0',
    chrome_source_id: sourceId, is_maximize: '0', is_minimize: '0', is_visible: '0',
  };
}

// A process with a window of its own; returns the window handle.
function windowOf(pid, imagePath, desc = {}) {
  if (imagePath !== undefined) sim.setProcess({ pid, imagePath });
  return sim.createWindow({ pid, rect: { left: 10, top: 20, right: 110, bottom: 220 }, ...desc });
}

const getWindowInfoLists = (...args) => velquist.getWindowInfoLists(...args);
const list = (ids) => velquist.getWindowInfoLists(JSON.stringify(ids));

module.exports = { sim, velquist, buildDir, repoRoot, KEYS, noWindowRecord, windowOf, getWindowInfoLists, list };
