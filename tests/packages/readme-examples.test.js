'use strict';
// Every code example of README.md, window-info/README.md, picker/README.md and
// docs/maintainers.md runs as written. The blocks are found by themselves (support/readme-examples.js):
// a new example is checked without a change here. The info string of a fenced
// block says what it is; words after the language are directives.
//
//   js / javascript / cjs   A CommonJS script, run in the Windows node.exe under
//   mjs                     Wine (an ES module for mjs). ts: below.
//   ts / typescript         A TypeScript ES module: type-checked by tsc
//                           (strict, module nodenext, target es2022, with the
//                           installed packages' declarations and @types/node),
//                           then compiled and run under Wine like an mjs block.
//   text                    Directly after a js, mjs or ts block (blank lines
//                           between at most): what that example prints on
//                           standard output, line by line (trailing spaces
//                           ignored). A line "..." stands for any number of
//                           lines, "..." inside a line for any text. tintaro's
//                           progress lines are part of the output. Without a
//                           text block the output is not looked at.
//   sh / bash / shell /     Not run: they are a developer's commands (npm
//   console / bat / cmd /   install from the registry) or this repository's
//   powershell              own, which npm test runs itself. Checked: every
//                           `npm run <script>` exists in package.json,
//                           every package that `npm install` names is one of
//                           ours, every repository path named exists.
//   ini                     A configuration file, first line "# <file name>".
//                           ".npmrc": installing the packed packages with it
//                           keeps them through a later plain npm install.
// Directives: `escape` (after js/mjs/ts): picks are ended with Escape instead
// of a click. `no-run`: only for code that needs what the test bed lacks (a
// second monitor, Electron); a js/mjs block is then only syntax-checked, a ts
// block only type-checked. Any other kind or directive fails the run.
//
// What a run example may assume (readme-examples-windows.js):
//   - It is a file of its own in a new application folder (the working
//     directory) where npm installed the packed velquist and tintaro: it loads
//     them by name. It runs in the Windows node.exe 20 under Wine on a 1280x800
//     desktop with no window manager; it must end by itself (120 s at most)
//     with exit status 0.
//   - A window of color 1e90ff (the blue of the examples' comments) covers
//     (240,160)-(1040,640); the cursor rests at its centre, (640,400), when the
//     example starts. Its handle is not known to the example: a source id that
//     an example makes up may name any window or none, so records of made-up
//     ids are printed only where their content does not matter.
//   - Every pick the example starts is ended by the user: once the mask (or
//     a region pick's overlay) lies under the cursor, the cursor stays there
//     for half a second (the 100 ms samples, "1e90ff", reach onMove / the
//     listener) and then the left button is clicked (or Escape pressed, with
//     `escape`), so a pick resolves with "1e90ff" (or null), a region pick
//     with the monitor (the blue window is not one a recorder offers).
//     Picks may follow each other; each one is ended alike.
//
// The Linux part: the blocks are accounted for, js/mjs syntax-checked, ts
// type-checked and compiled, shell and ini blocks checked, and require() of
// an absent package shown as the READMEs say.
// Needs the Windows build (scripts/build-win.sh).

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { repoRoot } = require('../modules.js');
const { PACKAGES, run, packAndInstall, runUnderWine } = require('./support/app.js');
const { READMES, examplesOf, readmeExamples, exampleName, matchesOutput } = require('./support/readme-examples.js');

const examples = readmeExamples();
const runnable = (e) => ['cjs', 'esm', 'ts'].includes(e.kind);
const where = (e) => `${e.file}:${e.line}`;
const EXTENSION = { cjs: '.cjs', esm: '.mjs', ts: '.mts' };

let work;
let app;
let tarballs;
let dir;
let tscOutput;

before(() => {
  ({ work, app, tarballs } = packAndInstall());
  dir = path.join(app, 'readme-examples');
  fs.mkdirSync(dir);
  const manifest = [];
  for (const example of examples.filter(runnable)) {
    const name = exampleName(example);
    fs.writeFileSync(path.join(dir, name + EXTENSION[example.kind]), example.code);
    manifest.push({
      where: where(example),
      kind: example.kind,
      file: `readme-examples/${name}${example.kind === 'cjs' ? '.cjs' : '.mjs'}`,
      expected: example.expected,
      escape: example.directives.includes('escape'),
      run: !example.directives.includes('no-run'),
    });
  }
  fs.writeFileSync(path.join(dir, 'examples.json'), JSON.stringify(manifest, null, 2));

  const tsFiles = examples.filter((e) => e.kind === 'ts').map((e) => `${exampleName(e)}.mts`);
  fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
    compilerOptions: {
      strict: true,
      target: 'es2022',
      lib: ['es2022'],
      module: 'nodenext',
      moduleResolution: 'nodenext',
      typeRoots: [path.join(repoRoot, 'node_modules', '@types')],
      types: ['node'],
      outDir: '.',
      rootDir: '.',
      skipLibCheck: false,
    },
    files: tsFiles,
  }));
  tscOutput = tsFiles.length === 0 ? ''
    : run(process.execPath, [path.join(repoRoot, 'node_modules', 'typescript', 'bin', 'tsc'), '-p', dir, '--pretty', 'false']).stdout;
});

after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

describe('finding the examples', () => {
  it('every fence of the three READMEs opens or closes a block that is checked', () => {
    for (const file of READMES) {
      const text = fs.readFileSync(path.join(repoRoot, file), 'utf8');
      const fences = text.split('\n').filter((line) => /^ *(```|~~~)/.test(line)).length;
      const blocks = examples.filter((e) => e.file === file);
      const outputs = blocks.filter((e) => e.expected !== null).length;
      assert.equal(fences, 2 * (blocks.length + outputs), file);
      assert.ok(blocks.some(runnable), `${file} has a code example`);
    }
  });

  it('blocks: indented in a list item, ~~~ fences, directives, an output block after its example', () => {
    const text = [
      '# t', '', '- item', '', '  ```js', '  const a = 1;', '    nested();', '  ```', '',
      '~~~~ts escape', 'let b: number = 2;', '```', 'still inside', '~~~~', '', '```text', 'out', '```', '',
      '```sh', 'npm test', '```',
    ].join('\n');
    assert.deepEqual(examplesOf(text).map(({ line, kind, directives, code, expected }) => ({ line, kind, directives, code, expected })), [
      { line: 5, kind: 'cjs', directives: [], code: 'const a = 1;\n  nested();\n', expected: null },
      { line: 10, kind: 'ts', directives: ['escape'], code: 'let b: number = 2;\n```\nstill inside\n', expected: 'out\n' },
      { line: 20, kind: 'shell', directives: [], code: 'npm test\n', expected: null },
    ]);
  });

  for (const [what, text, message] of [
    ['a block never closed', '```js\nx();\n', /the block opened here is never closed/],
    ['a language without a rule', '```python\nx()\n```\n', /no rule for a block of "python"/],
    ['a fence without a language', '```\nx()\n```\n', /no rule for a block of ""/],
    ['an unknown directive', '```js skip\nx();\n```\n', /unknown directive "skip"/],
    ['an output block after a shell block', '```sh\nls\n```\n```text\na\n```\n', /must follow a js, mjs or ts block/],
    ['an output block after text', '```js\nx();\n```\nprose\n```text\na\n```\n', /must follow a js, mjs or ts block/],
    ['two output blocks', '```js\nx();\n```\n```text\na\n```\n```text\nb\n```\n', /must follow a js, mjs or ts block/],
  ]) {
    it(`refuses ${what}`, () => {
      assert.throws(() => examplesOf(text, 'T.md'), message);
    });
  }

  it('output blocks: lines match exactly but for trailing spaces; "..." as a line or inside one', () => {
    for (const [expected, actual, result] of [
      ['a\nb\n', 'a\nb\n', true],
      ['a\nb\n', 'a  \r\nb\n', true],
      ['a\nb\n', 'a\nb\nc\n', false],
      ['a\nb\n', 'b\na\n', false],
      ['...\nb\n', 'x\ny\nb\n', true],
      ['...\nb\n', 'b\n', true],
      ['a\n...\n', 'a\n', true],
      ['a\n...\nc\n...\n', 'a\nb\nc\nd\nc\n', true],
      ['mouseMove ...\n', 'mouseMove 1e90ff\n', true],
      ['mouseMove ...\n', 'mouseClick 1e90ff\n', false],
      ['2 [...]\n', '2 [ \'a\' ]\n', true],
      ['a.b\n', 'axb\n', false],
    ]) {
      assert.equal(matchesOutput(expected, actual), result, JSON.stringify({ expected, actual }));
    }
  });
});

describe('js and mjs examples: syntax', () => {
  for (const example of examples.filter((e) => e.kind === 'cjs' || e.kind === 'esm')) {
    it(`${where(example)} (${example.info})`, () => {
      const file = path.join(dir, exampleName(example) + EXTENSION[example.kind]);
      const check = run(process.execPath, ['--check', file]);
      assert.equal(check.status, 0, check.stderr);
    });
  }
});

describe('ts examples: tsc --strict with the installed declarations', () => {
  for (const example of examples.filter((e) => e.kind === 'ts')) {
    it(`${where(example)} (${example.info}) type-checks and compiles`, () => {
      const name = `${exampleName(example)}.mts`;
      const errors = tscOutput.split('\n').filter((line) => line.startsWith(`${name}(`) || line.includes(`/${name}(`));
      assert.deepEqual(errors, [], tscOutput);
      assert.ok(fs.existsSync(path.join(dir, `${exampleName(example)}.mjs`)), `compiled: ${tscOutput}`);
    });
  }
  it('tsc reports nothing at all', () => {
    assert.equal(tscOutput, '');
  });
});

describe('shell examples: what they name exists', () => {
  const scripts = JSON.parse(fs.readFileSync(path.join(repoRoot, 'package.json'), 'utf8')).scripts;
  const topLevel = new Set(fs.readdirSync(repoRoot).filter((entry) => !['build', 'node_modules', '.cache', '.git'].includes(entry)));
  for (const example of examples.filter((e) => e.kind === 'shell')) {
    it(`${where(example)} (${example.info})`, () => {
      for (const raw of example.code.split('\n')) {
        const line = raw.replace(/(^|\s)(#|::|REM\s).*$/i, '').trim();
        if (!line) continue;
        const words = line.split(/\s+/);
        const npmRun = /^npm run (\S+)/.exec(line);
        if (npmRun) assert.ok(Object.hasOwn(scripts, npmRun[1]), `${line}: no npm script "${npmRun[1]}"`);
        const install = /^npm (?:install|i|add)\s+(.*)$/.exec(line);
        if (install) {
          for (const name of install[1].split(/\s+/).filter((w) => !w.startsWith('-'))) {
            assert.ok(PACKAGES.includes(name), `${line}: "${name}" is not one of ${PACKAGES.join(', ')}`);
          }
        }
        for (const word of words) {
          const file = word.replace(/^\.[\\/]/, '').replace(/\\/g, '/');
          if (/^[\w.-]+\/[\w./-]*$/.test(file) && topLevel.has(file.split('/')[0])) {
            assert.ok(fs.existsSync(path.join(repoRoot, file)), `${line}: ${word} does not exist`);
          }
        }
      }
    });
  }
});

describe('ini examples: configuration files', () => {
  const configs = examples.filter((e) => e.kind === 'config');
  for (const example of configs) {
    it(`${where(example)} names a file this runner knows`, () => {
      assert.match(example.code, /^# \.npmrc\n/, 'the first line names the file: "# .npmrc"');
    });
  }

  for (const example of configs.filter((e) => e.code.startsWith('# .npmrc\n'))) {
    it(`${where(example)}: with this .npmrc the packages stay installed through a later plain npm install, and without it they do not`, () => {
      for (const withNpmrc of [true, false]) {
        const project = path.join(work, `linux-team-${example.line}-${withNpmrc}`);
        fs.mkdirSync(project);
        fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'linux-team', version: '1.0.0', private: true }));
        if (withNpmrc) fs.writeFileSync(path.join(project, '.npmrc'), example.code);
        const flags = withNpmrc ? [] : ['--os=win32', '--cpu=x64'];
        const install = run('npm', ['install', ...flags, '--save-optional', '--no-audit', '--no-fund', '--prefer-offline',
          ...PACKAGES.map((name) => path.join(work, tarballs[name].filename))], { cwd: project });
        assert.equal(install.status, 0, install.stderr);
        const again = run('npm', ['install', '--no-audit', '--no-fund', '--prefer-offline'], { cwd: project });
        assert.equal(again.status, 0, again.stderr);
        for (const name of PACKAGES) {
          assert.equal(fs.existsSync(path.join(project, 'node_modules', name, 'package.json')), withNpmrc,
            `${name} after a plain npm install, ${withNpmrc ? 'with' : 'without'} the .npmrc: ${again.stdout}`);
        }
      }
    });
  }
});

describe('require() where the packages are not installed (Linux)', () => {
  for (const name of PACKAGES) {
    it(`${name}: MODULE_NOT_FOUND, not the platform Error`, () => {
      const project = path.join(work, `absent-${name}`);
      fs.mkdirSync(project);
      const result = run(process.execPath, ['-e', `try { require('${name}'); } catch (e) { console.log(e.code); }`], { cwd: project });
      assert.equal(result.stdout.trim(), 'MODULE_NOT_FOUND', result.stderr);
    });
  }
});

describe('js, mjs and ts examples under Wine, in the Windows node.exe', () => {
  it('each runs as written and prints what its output block shows', (t) => {
    const wine = runUnderWine(t, [path.join(__dirname, 'readme-examples-windows.js')], { PACKAGE_APP_DIR: app });
    assert.equal(wine.status, 0, `${wine.stdout}\n${wine.stderr}`);
    assert.match(wine.stdout, /^# fail 0$/m);
  });
});
