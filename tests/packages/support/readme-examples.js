'use strict';
// The code examples of the READMEs, found by themselves: every fenced block
// (``` or ~~~, at any indentation) of README.md, window-info/README.md,
// picker/README.md and docs/maintainers.md. What each kind of block is and
// how it is checked is described in tests/packages/readme-examples.test.js.

const fs = require('node:fs');
const path = require('node:path');

const { repoRoot } = require('../../modules.js');

const READMES = ['README.md', 'window-info/README.md', 'picker/README.md', 'docs/maintainers.md'];

// The first word of the info string: the kind of block.
const KINDS = {
  js: 'cjs', javascript: 'cjs', cjs: 'cjs',
  mjs: 'esm',
  ts: 'ts', typescript: 'ts', mts: 'ts',
  text: 'output',
  sh: 'shell', bash: 'shell', shell: 'shell', console: 'shell', bat: 'shell', cmd: 'shell', powershell: 'shell',
  ini: 'config',
};
// Words after it that the runner understands.
const DIRECTIVES = ['escape', 'no-run'];

// Splits Markdown text into its fenced blocks:
// [{ line, info, kind, directives, code }], line being that of the opening
// fence (1-based). Text between blocks is not looked at. A fence that is
// never closed is an error, as is an unknown kind or directive.
function fencedBlocks(text, file = 'text') {
  const lines = text.split(/\r?\n/);
  const blocks = [];
  for (let i = 0; i < lines.length; i++) {
    const open = /^( *)(`{3,}|~{3,})\s*(.*)$/.exec(lines[i]);
    if (!open) continue;
    const [, indent, fence, info] = open;
    const body = [];
    let j = i + 1;
    const close = new RegExp(`^ *${fence[0] === '`' ? '`' : '~'}{${fence.length},}\\s*$`);
    for (; j < lines.length && !close.test(lines[j]); j++) {
      // Lines of a block inside a list item carry the item's indentation.
      body.push(lines[j].startsWith(indent) ? lines[j].slice(indent.length) : lines[j].trimStart());
    }
    if (j === lines.length) throw new Error(`${file}:${i + 1}: the block opened here is never closed`);
    const [language = '', ...directives] = info.trim().split(/\s+/).filter(Boolean);
    const kind = KINDS[language.toLowerCase()];
    if (!kind) throw new Error(`${file}:${i + 1}: no rule for a block of "${language}" (known: ${Object.keys(KINDS).join(', ')})`);
    for (const word of directives) {
      if (!DIRECTIVES.includes(word)) throw new Error(`${file}:${i + 1}: unknown directive "${word}" (known: ${DIRECTIVES.join(', ')})`);
    }
    blocks.push({ line: i + 1, info: info.trim(), kind, directives, code: `${body.join('\n')}\n` });
    i = j;
  }
  return blocks;
}

// The examples of one Markdown text: each code block, with the output block
// that directly follows it (nothing but blank lines between) as `expected`.
// An output block after anything but a runnable block is an error.
function examplesOf(text, file = 'text') {
  const blocks = fencedBlocks(text, file);
  const lines = text.split(/\r?\n/);
  const examples = [];
  for (const block of blocks) {
    if (block.kind !== 'output') {
      examples.push({ file, ...block, expected: null });
      continue;
    }
    const previous = examples[examples.length - 1];
    const closing = previous && previous.line + previous.code.split('\n').length;
    const between = previous ? lines.slice(closing, block.line - 1) : [];
    if (!previous || !['cjs', 'esm', 'ts'].includes(previous.kind) || previous.expected !== null
        || between.some((l) => l.trim() !== '')) {
      throw new Error(`${file}:${block.line}: an output block must follow a js, mjs or ts block directly`);
    }
    previous.expected = block.code;
  }
  return examples;
}

function readmeExamples() {
  return READMES.flatMap((file) => examplesOf(fs.readFileSync(path.join(repoRoot, file), 'utf8'), file));
}

// A file name for an example: README path and line ("picker-README.md-42").
const exampleName = (example) => `${example.file.replace(/[\\/]/g, '-')}-${example.line}`;

// Whether `actual` (a program's standard output) is what an output block
// shows: line by line, trailing white space ignored; a line "..." stands for
// any number of lines (none included), and "..." inside a line for any text.
function matchesOutput(expected, actual) {
  const pattern = expected.replace(/\n$/, '').split('\n').map((line) => line.trimEnd());
  const lines = actual.replace(/\r\n/g, '\n').replace(/\n$/, '').split('\n').map((line) => line.trimEnd());
  const lineRe = (line) => new RegExp(`^${line.split('...').map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
  const memo = new Map();
  const match = (p, l) => {
    const key = `${p},${l}`;
    if (memo.has(key)) return memo.get(key);
    let result;
    if (p === pattern.length) result = l === lines.length;
    else if (pattern[p] === '...') result = match(p + 1, l) || (l < lines.length && match(p, l + 1));
    else result = l < lines.length && lineRe(pattern[p]).test(lines[l]) && match(p + 1, l + 1);
    memo.set(key, result);
    return result;
  };
  return match(0, 0);
}

module.exports = { READMES, KINDS, DIRECTIVES, fencedBlocks, examplesOf, readmeExamples, exampleName, matchesOutput };
