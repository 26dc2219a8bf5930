'use strict';
// A new application folder with the packed velquist and tintaro installed in
// it, as an application that is built on another platform installs them
// (optional dependencies for win32-x64). Shared by the tests in
// tests/packages; needs the Windows build (scripts/build-win.sh).

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { repoRoot, packageDir } = require('../../modules.js');

const PACKAGES = ['velquist', 'tintaro'];
const binaryOf = (name) => `prebuilds/win32-x64/${name}.node`;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 300000, ...options });
  if (result.error) throw result.error;
  return result;
}

// Packs both packages into a new temporary folder `work` and installs the
// tarballs into `work/app`, a new application; `files` are copied into the
// application first. Returns { work, app, tarballs } (tarballs: npm pack's
// entries by package name).
function packAndInstall({ files = [] } = {}) {
  for (const name of PACKAGES) {
    const binary = path.join(packageDir(name), binaryOf(name));
    if (!fs.existsSync(binary)) throw new Error(`${binary} is missing: run scripts/build-win.sh first`);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'packages-'));
  const tarballs = {};
  const pack = run('npm', ['pack', ...PACKAGES.map(packageDir), '--pack-destination', work, '--json'], { cwd: repoRoot });
  assert.equal(pack.status, 0, pack.stderr);
  for (const entry of JSON.parse(pack.stdout)) tarballs[entry.name] = entry;

  const app = path.join(work, 'app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'recorder-app', version: '1.0.0', private: true }));
  for (const file of files) fs.copyFileSync(file, path.join(app, path.basename(file)));
  // npm checks os/cpu against the machine except for optional dependencies,
  // which it checks against --os/--cpu: an app that is built elsewhere lists
  // Windows-only packages as optional.
  const install = run('npm', ['install', '--os=win32', '--cpu=x64', '--save-optional', '--no-audit', '--no-fund',
    '--prefer-offline', ...PACKAGES.map((name) => path.join(work, tarballs[name].filename))], { cwd: app });
  assert.equal(install.status, 0, `${install.stdout}\n${install.stderr}`);
  return { work, app, tarballs };
}

// The Linux path as the Windows node.exe under Wine reaches it (drive Z: is /).
function windowsPath(linuxPath) {
  return /^[A-Za-z]:/.test(linuxPath) ? linuxPath : `Z:${linuxPath.replace(/\//g, '\\')}`;
}

// Runs node:test files in the Windows node.exe under Wine
// (scripts/wine-node.sh), reporting each of their results as a diagnostic of
// the test `t`; resolves to wine-node.sh's result.
function runUnderWine(t, files, env) {
  // Without NODE_TEST_CONTEXT, which would make node.exe report to this
  // runner in its internal format instead of printing its own results; in
  // TAP, which node.exe 23 and later no longer choose by themselves.
  const { NODE_TEST_CONTEXT, ...inherited } = process.env;
  const wine = run(path.join(repoRoot, 'scripts', 'wine-node.sh'),
    ['--test', '--test-reporter=tap', ...files.map((file) => path.relative(repoRoot, file))],
    { cwd: repoRoot, env: { ...inherited, ...env }, timeout: 900000 });
  for (const line of wine.stdout.split(/\r?\n/)) {
    if (/^\s*(not )?ok \d+ - |^# (pass|fail) /.test(line)) t.diagnostic(`node.exe: ${line.trim()}`);
  }
  return wine;
}

module.exports = { PACKAGES, binaryOf, run, packAndInstall, windowsPath, runUnderWine };
