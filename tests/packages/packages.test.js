'use strict';
// The packages as an application sees them. Both are packed with npm and the
// tarballs installed into a new application folder (for win32-x64, as an app
// that is built on another platform does), where:
//   - each tarball holds the binary, the JavaScript, the declarations and the
//     README, nothing else; its manifest has what installers and bundlers read;
//     installing runs no build;
//   - Linux node: require() by name throws the platform Error, before any
//     binary is looked at;
//   - tsc --strict over the typed examples finds the installed declarations;
//   - the Windows node.exe under Wine (in-app-windows.js, through
//     scripts/wine-node.sh): loaded by name in node.exe and in a renamed host,
//     velquist reports a fixture window and tintaro runs a pick.
// Needs the Windows build (scripts/build-win.sh).

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { repoRoot, packageDir } = require('../modules.js');

const PACKAGES = ['velquist', 'tintaro'];
const binaryOf = (name) => `prebuilds/win32-x64/${name}.node`;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 300000, ...options });
  if (result.error) throw result.error;
  return result;
}

function filesUnder(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => (entry.isDirectory()
    ? filesUnder(path.join(dir, entry.name), `${prefix}${entry.name}/`)
    : [`${prefix}${entry.name}`]));
}

let work;
let app;
const tarballs = {};

before(() => {
  for (const name of PACKAGES) {
    const binary = path.join(packageDir(name), binaryOf(name));
    if (!fs.existsSync(binary)) throw new Error(`${binary} is missing: run scripts/build-win.sh first`);
  }
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'packages-'));
  const pack = run('npm', ['pack', ...PACKAGES.map(packageDir), '--pack-destination', work, '--json'], { cwd: repoRoot });
  assert.equal(pack.status, 0, pack.stderr);
  for (const entry of JSON.parse(pack.stdout)) tarballs[entry.name] = entry;

  app = path.join(work, 'app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'recorder-app', version: '1.0.0', private: true }));
  for (const file of fs.readdirSync(path.join(__dirname, 'app'))) {
    fs.copyFileSync(path.join(__dirname, 'app', file), path.join(app, file));
  }
  // npm checks os/cpu against the machine except for optional dependencies,
  // which it checks against --os/--cpu: an app that is built elsewhere lists
  // Windows-only packages as optional.
  const install = run('npm', ['install', '--os=win32', '--cpu=x64', '--save-optional', '--no-audit', '--no-fund',
    '--prefer-offline', ...PACKAGES.map((name) => path.join(work, tarballs[name].filename))], { cwd: app });
  assert.equal(install.status, 0, `${install.stdout}\n${install.stderr}`);
});

after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const installed = (name, ...rest) => path.join(app, 'node_modules', name, ...rest);

describe('the tarballs', () => {
  for (const name of PACKAGES) {
    it(`${name}: the binary, index.js, layer.js, index.d.ts, README.md and package.json, nothing else`, () => {
      assert.deepEqual(tarballs[name].files.map((f) => f.path).sort(),
        ['README.md', 'index.d.ts', 'index.js', 'layer.js', 'package.json', binaryOf(name)]);
    });

    it(`${name}: the manifest has entry, declarations, platform, engines and Node-API version, and no install script`, () => {
      const manifest = JSON.parse(fs.readFileSync(installed(name, 'package.json'), 'utf8'));
      assert.equal(manifest.name, name);
      assert.equal(manifest.main, 'index.js');
      assert.equal(manifest.types, 'index.d.ts');
      assert.deepEqual(manifest.exports['.'], { types: './index.d.ts', default: './index.js' });
      assert.deepEqual([manifest.os, manifest.cpu], [['win32'], ['x64']]);
      assert.equal(manifest.engines.node, '>=18');
      assert.ok(manifest.dependencies['node-gyp-build'], 'node-gyp-build is a dependency');
      for (const script of ['preinstall', 'install', 'postinstall']) {
        assert.equal((manifest.scripts || {})[script], undefined, script);
      }
      // The version the modules are built for.
      const built = /NAPI_VERSION=(\d+)/.exec(fs.readFileSync(path.join(repoRoot, 'cmake', 'NodeAddon.cmake'), 'utf8'));
      assert.deepEqual(manifest.binary.napi_versions, [Number(built[1])]);
    });

    it(`${name}: installing ran no build: the folder holds the tarball's files, the binary as built`, () => {
      assert.deepEqual(filesUnder(installed(name)).sort(), tarballs[name].files.map((f) => f.path).sort());
      assert.ok(fs.readFileSync(installed(name, binaryOf(name))).equals(fs.readFileSync(path.join(packageDir(name), binaryOf(name)))));
    });
  }
});

describe('loading by name on Linux', () => {
  for (const name of PACKAGES) {
    const expected = new RegExp(`Error: ${name} runs only on 64-bit Windows \\(win32-x64\\); this process is ${process.platform}-${process.arch}`);
    for (const [how, args] of [
      ['require()', ['-e', `require('${name}')`]],
      ['import', ['--input-type=module', '-e', `import '${name}';`]],
    ]) {
      it(`${name}: ${how} throws the platform Error`, () => {
        const result = run(process.execPath, args, { cwd: app });
        assert.equal(result.status, 1);
        assert.match(result.stderr, expected);
      });
    }

    it(`${name}: the platform Error comes before any binary is looked at`, () => {
      // node-gyp-build would take a local build first; this one cannot load.
      const local = installed(name, 'build', 'Release');
      fs.mkdirSync(local, { recursive: true });
      fs.writeFileSync(path.join(local, `${name}.node`), 'not a module');
      try {
        const result = run(process.execPath, ['-e', `try { require('${name}'); } catch (e) { console.log(e.code); }`], { cwd: app });
        assert.equal(result.stdout.trim(), `ERR_${name.toUpperCase()}_UNSUPPORTED_PLATFORM`, result.stderr);
      } finally {
        fs.rmSync(installed(name, 'build'), { recursive: true, force: true });
      }
    });
  }
});

describe('declarations', () => {
  it('tsc --noEmit --strict over the typed examples finds the installed packages\' declarations', () => {
    const dir = path.join(app, 'types');
    fs.mkdirSync(dir);
    const config = JSON.parse(fs.readFileSync(path.join(repoRoot, 'tests', 'types', 'tsconfig.json'), 'utf8'));
    delete config.compilerOptions.paths;
    fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify(config));
    for (const file of config.files) fs.copyFileSync(path.join(repoRoot, 'tests', 'types', file), path.join(dir, file));
    const tsc = run(process.execPath, [path.join(repoRoot, 'node_modules', 'typescript', 'bin', 'tsc'), '--noEmit', '--strict',
      '--traceResolution', '-p', dir]);
    assert.equal(tsc.status, 0, tsc.stdout);
    for (const name of PACKAGES) {
      assert.match(tsc.stdout, new RegExp(`Module name '${name}' was successfully resolved to '${installed(name, 'index.d.ts').replace(/[.\\]/g, '\\$&')}'`));
    }
  });
});

describe('under Wine, in the Windows node.exe and a renamed host', () => {
  it('velquist reports a fixture window and tintaro runs picks through pickColor', (t) => {
    // Without NODE_TEST_CONTEXT, which would make node.exe report to this
    // runner in its internal format instead of printing its own results; in
    // TAP, which node.exe 23 and later no longer choose by themselves.
    const { NODE_TEST_CONTEXT, ...env } = process.env;
    const wine = run(path.join(repoRoot, 'scripts', 'wine-node.sh'),
      ['--test', '--test-reporter=tap', path.relative(repoRoot, path.join(__dirname, 'in-app-windows.js'))],
      { cwd: repoRoot, env: { ...env, PACKAGE_APP_DIR: app }, timeout: 900000 });
    for (const line of wine.stdout.split(/\r?\n/)) {
      if (/^\s*(not )?ok \d+ - |^# (pass|fail) /.test(line)) t.diagnostic(`node.exe: ${line.trim()}`);
    }
    assert.equal(wine.status, 0, `${wine.stdout}\n${wine.stderr}`);
    assert.match(wine.stdout, /^# fail 0$/m);
  });
});
