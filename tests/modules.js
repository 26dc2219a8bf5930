'use strict';
// The one place where tests, benchmarks and demos get the modules from.
//
// Windows (the Windows node.exe under Wine): the npm packages in window-info/
// and picker/, through their own loaders, as an application loads them:
//   windowsPackage('velquist')      require() of the package folder (index.js)
//   windowsModule('velquist')       its native module, unchanged
//   windowsModulePath('velquist')   the .node file that the package loads
// On any other platform these throw the package's own platform Error.
//
// Linux: the simulation build in SIM_BUILD_DIR (default build/sim), where the
// modules run against the simulated Win32 layer:
//   simModule('velquist' | 'tintaro' | 'win32sim'), simModulePath(name, dir?)
//   simPackage('velquist' | 'tintaro')   the package's JavaScript layer over
//                                        the simulation build
//   simBuildDir, simLibraryPath (libwin32sim.so, for LD_PRELOAD)
//
// The Windows build's test helpers (build/win/test-helpers):
//   windowsHelperPath('color-fixture.exe'), windowsTestAddonPath('c-locale')

const path = require('node:path');

const repoRoot = path.resolve(__dirname, '..');
const PACKAGE_FOLDERS = { velquist: 'window-info', tintaro: 'picker' };

function packageDir(name) {
  const folder = PACKAGE_FOLDERS[name];
  if (folder === undefined) throw new Error(`no package named ${name}`);
  return path.join(repoRoot, folder);
}

function windowsPackage(name) {
  return require(packageDir(name));
}

function windowsModulePath(name) {
  windowsPackage(name); // the platform check
  return require('node-gyp-build').path(packageDir(name));
}

function windowsModule(name) {
  return require(windowsModulePath(name));
}

const simBuildDir = process.env.SIM_BUILD_DIR || path.join(repoRoot, 'build', 'sim');
const simLibraryPath = path.join(simBuildDir, 'libwin32sim.so');
const SIM_MODULES = ['velquist', 'tintaro', 'win32sim'];

// `dir`: another simulation build tree (the sanitizer build).
function simModulePath(name, dir = simBuildDir) {
  if (!SIM_MODULES.includes(name)) throw new Error(`no simulation module named ${name}`);
  return path.join(dir, `${name}.node`);
}

function simModule(name) {
  return require(simModulePath(name));
}

function simPackage(name) {
  return require(path.join(packageDir(name), 'layer.js'))(simModule(name));
}

const windowsHelpersDir = path.join(repoRoot, 'build', 'win', 'test-helpers');

// A program (or a file under a folder of its own, 'embedder/embedder.exe').
function windowsHelperPath(file) {
  return path.join(windowsHelpersDir, ...file.split('/'));
}

// A test-only addon that a test loads beside the modules.
function windowsTestAddonPath(name) {
  return windowsHelperPath(`${name}.node`);
}

module.exports = {
  repoRoot,
  packageDir,
  windowsPackage,
  windowsModule,
  windowsModulePath,
  simBuildDir,
  simLibraryPath,
  simModulePath,
  simModule,
  simPackage,
  windowsHelperPath,
  windowsTestAddonPath,
};
