'use strict';
// The packages as an application sees them. Both are packed with npm and the
// tarballs installed into a new application folder (for win32-x64, as an app
// that is built on another platform does), where:
//   - each tarball holds the binary, the JavaScript, the declarations, the
//     README, LICENSE and CHANGELOG.md, nothing else; its manifest has what
//     installers and bundlers read; installing runs no build;
//   - @arethetypeswrong/cli and publint, offline, report nothing;
//   - Linux node: require() by name throws the platform Error, before any
//     binary is looked at;
//   - tsc --strict over the typed examples finds the installed declarations;
//   - the Windows node.exe under Wine (in-app-windows.js, through
//     scripts/wine-node.sh): loaded by name in node.exe and in a renamed host,
//     velquist reports a fixture window and tintaro runs a pick.
// Needs the Windows build (scripts/build-win.sh).

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { repoRoot, packageDir } = require('../modules.js');
const { PACKAGES, binaryOf, run, packAndInstall, runUnderWine } = require('./support/app.js');

function filesUnder(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => (entry.isDirectory()
    ? filesUnder(path.join(dir, entry.name), `${prefix}${entry.name}/`)
    : [`${prefix}${entry.name}`]));
}

let work;
let app;
let tarballs;

before(() => {
  const appFiles = fs.readdirSync(path.join(__dirname, 'app')).map((file) => path.join(__dirname, 'app', file));
  ({ work, app, tarballs } = packAndInstall({ files: appFiles }));
});

after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const installed = (name, ...rest) => path.join(app, 'node_modules', name, ...rest);

describe('the tarballs', () => {
  for (const name of PACKAGES) {
    it(`${name}: the binary, index.js, layer.js, index.d.ts, README.md, LICENSE, CHANGELOG.md and package.json, nothing else`, () => {
      assert.deepEqual(tarballs[name].files.map((f) => f.path).sort(),
        ['CHANGELOG.md', 'LICENSE', 'README.md', 'index.d.ts', 'index.js', 'layer.js', 'package.json', binaryOf(name)]);
    });

    it(`${name}: MIT licensed, the license text the repository's own, the changelog's newest release the manifest's version`, () => {
      const manifest = JSON.parse(fs.readFileSync(installed(name, 'package.json'), 'utf8'));
      assert.equal(manifest.license, 'MIT');
      const license = fs.readFileSync(installed(name, 'LICENSE'), 'utf8');
      assert.equal(license, fs.readFileSync(path.join(repoRoot, 'LICENSE'), 'utf8'));
      assert.match(license, /^MIT License\n\nCopyright \(c\) \d{4} \S/);
      assert.match(manifest.version, /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?$/, 'a semantic version');
      // Keep a Changelog: "## [Unreleased]", then "## [x.y.z] - YYYY-MM-DD", newest first.
      const releases = [...fs.readFileSync(installed(name, 'CHANGELOG.md'), 'utf8')
        .matchAll(/^## \[([^\]]+)\](?: - (\d{4}-\d{2}-\d{2}))?$/gm)].map((m) => [m[1], m[2]]);
      assert.equal(releases[0][0], 'Unreleased');
      assert.equal(releases[1][0], manifest.version, 'the newest release in CHANGELOG.md');
      assert.ok(releases.slice(1).every(([, date]) => date), 'every release has its date');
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

describe('package checkers over the tarballs (offline)', () => {
  for (const name of PACKAGES) {
    it(`${name}: @arethetypeswrong/cli finds no problem with the types, for any resolution mode`, () => {
      // --no-definitely-typed: no look-up of @types packages in the registry.
      const attw = run(path.join(repoRoot, 'node_modules', '.bin', 'attw'),
        ['--no-definitely-typed', '--profile', 'strict', '--format', 'json', path.join(work, tarballs[name].filename)]);
      const report = JSON.parse(attw.stdout);
      assert.equal(report.analysis.packageName, name);
      assert.deepEqual(Object.keys(report.analysis.entrypoints).sort(), ['.', './package.json']);
      assert.deepEqual(report.problems, {}, attw.stdout);
      assert.equal(attw.status, 0, attw.stderr);
    });

    it(`${name}: publint reports nothing, not even a suggestion`, async () => {
      const { publint } = await import('publint');
      const { formatMessage } = await import('publint/utils');
      const tarball = fs.readFileSync(path.join(work, tarballs[name].filename));
      const { messages, pkg } = await publint({
        pack: { tarball: tarball.buffer.slice(tarball.byteOffset, tarball.byteOffset + tarball.byteLength) },
        level: 'suggestion',
      });
      assert.equal(pkg.name, name);
      assert.deepEqual(messages.map((m) => `${m.type}: ${formatMessage(m, pkg)}`), []);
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
  // The typed examples (lib es2020, no @types), and `using` over a watch (@types/node).
  for (const [project, names] of [['types', PACKAGES], ['types/disposable', ['velquist']]]) {
    it(`tsc --noEmit --strict over tests/${project} finds the installed packages' declarations`, () => {
      const dir = path.join(app, project);
      fs.mkdirSync(dir, { recursive: true });
      const config = JSON.parse(fs.readFileSync(path.join(repoRoot, 'tests', project, 'tsconfig.json'), 'utf8'));
      delete config.compilerOptions.paths;
      if (config.compilerOptions.typeRoots) config.compilerOptions.typeRoots = [path.join(repoRoot, 'node_modules', '@types')];
      fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify(config));
      for (const file of config.files) fs.copyFileSync(path.join(repoRoot, 'tests', project, file), path.join(dir, file));
      const tsc = run(process.execPath, [path.join(repoRoot, 'node_modules', 'typescript', 'bin', 'tsc'), '--noEmit', '--strict',
        '--traceResolution', '-p', dir]);
      assert.equal(tsc.status, 0, tsc.stdout);
      for (const name of names) {
        assert.match(tsc.stdout, new RegExp(`Module name '${name}' was successfully resolved to '${installed(name, 'index.d.ts').replace(/[.\\]/g, '\\$&')}'`));
      }
    });
  }
});

describe('under Wine, in the Windows node.exe and a renamed host', () => {
  it('velquist reports a fixture window and tintaro runs picks through pickColor', (t) => {
    const wine = runUnderWine(t, [path.join(__dirname, 'in-app-windows.js')], { PACKAGE_APP_DIR: app });
    assert.equal(wine.status, 0, `${wine.stdout}\n${wine.stderr}`);
    assert.match(wine.stdout, /^# fail 0$/m);
  });
});
