'use strict';
// The Windows modules are reproducible: the sources of this checkout, copied
// to two folders of different paths (and lengths) and built there with
// mingw-w64, give byte-identical .node files, the same as the ones in the
// packages here (scripts/build-win.sh). What would make them differ: a
// checkout path inside the binary (__FILE__ in the registration, assertions,
// copied headers in the build tree) and the link time in the PE header.
// The copies hold the files git tracks (or would), as they are in the working
// tree, and the two header packages from node_modules.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { repoRoot, packageDir } = require('../modules.js');

const MODULES = [
  { name: 'velquist', source: 'window-info/source/module.cpp' },
  { name: 'tintaro', source: 'picker/source/script-bridge.cpp' },
];
const binaryIn = (root, name) => path.join(root, path.relative(repoRoot, packageDir(name)), 'prebuilds', 'win32-x64', `${name}.node`);

function sources() {
  const list = spawnSync('git', ['ls-files', '-z', '--cached', '--others', '--exclude-standard'], { cwd: repoRoot, encoding: 'utf8' });
  assert.equal(list.status, 0, list.stderr);
  return list.stdout.split('\0').filter((file) => file && fs.existsSync(path.join(repoRoot, file)));
}

function copyCheckout(files, dest) {
  for (const file of files) {
    fs.mkdirSync(path.dirname(path.join(dest, file)), { recursive: true });
    fs.copyFileSync(path.join(repoRoot, file), path.join(dest, file));
  }
  for (const pkg of ['node-addon-api', 'node-api-headers']) {
    fs.cpSync(path.join(repoRoot, 'node_modules', pkg), path.join(dest, 'node_modules', pkg), { recursive: true });
  }
}

function exec(command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    child.on('error', reject);
    child.on('close', (status) => (status === 0 ? resolve(output) : reject(new Error(`${command} ${args.join(' ')}: ${status}\n${output}`))));
  });
}

async function buildModules(root) {
  const build = path.join(root, 'build', 'win');
  await exec('cmake', ['-S', root, '-B', build, '-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake', '-DCMAKE_BUILD_TYPE=Release']);
  await exec('cmake', ['--build', build, '-j', String(Math.max(2, Math.floor(os.availableParallelism() / 2))),
    '--target', ...MODULES.map((m) => m.name)]);
}

// The PE header's TimeDateStamp (COFF file header, after "PE\0\0").
function peTimestamp(bytes) {
  const pe = bytes.readUInt32LE(0x3c);
  assert.equal(bytes.toString('latin1', pe, pe + 4), 'PE\0\0');
  return bytes.readUInt32LE(pe + 8);
}

describe('reproducible Windows modules', () => {
  let work;
  const checkouts = [];
  before(async () => {
    for (const { name } of MODULES) {
      if (!fs.existsSync(binaryIn(repoRoot, name))) throw new Error(`${binaryIn(repoRoot, name)} is missing: run scripts/build-win.sh first`);
    }
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'reproducible-'));
    checkouts.push(path.join(work, 'a'), path.join(work, 'another-checkout', 'of-the-same-commit'));
    const files = sources();
    for (const root of checkouts) copyCheckout(files, root);
    await Promise.all(checkouts.map(buildModules));
  });
  after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  for (const { name, source } of MODULES) {
    it(`${name}.node: byte-identical from both checkouts, and the same as the package's own`, () => {
      const [first, second] = checkouts.map((root) => fs.readFileSync(binaryIn(root, name)));
      assert.ok(first.equals(second), `${name}.node differs between ${checkouts.join(' and ')}`);
      assert.ok(first.equals(fs.readFileSync(binaryIn(repoRoot, name))), `${name}.node differs from the package's (rebuild with scripts/build-win.sh)`);
    });

    it(`${name}.node: no checkout path inside, the source named relative to the checkout, no link time`, () => {
      const bytes = fs.readFileSync(binaryIn(checkouts[1], name));
      for (const root of [...checkouts, repoRoot]) {
        for (const encoding of ['utf8', 'utf16le']) {
          assert.equal(bytes.indexOf(Buffer.from(root, encoding)), -1, `${root} (${encoding}) is inside ${name}.node`);
        }
      }
      // The name ends in NUL; before it may lie any data, but no text that
      // would make it a longer path.
      const at = bytes.indexOf(Buffer.from(`${source}\0`));
      assert.notEqual(at, -1, `the registration names ${source}`);
      assert.ok(at === 0 || bytes[at - 1] < 0x20 || bytes[at - 1] > 0x7e, `${source} is the end of a longer text`);
      assert.equal(peTimestamp(bytes), 0);
    });
  }
});
