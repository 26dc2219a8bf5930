'use strict';
// Which runs a Wine test file asks for beyond the one at 96 DPI on one
// monitor, read from a line of its opening comment:
//   // wine-runs: scaled monitors
// scaled         also at 144 DPI on each bed (what it checks depends on scale)
// monitors       also on each layout of three monitors
// monitors-only  only on the layouts of three monitors (it needs several)
// The line is looked for in the first HEADER_LINES lines. As a command,
//   node scripts/test-all/wine-runs.js <word> <files>...
// prints the files that ask for <word>, one a line (run-wine-tests.sh finds
// the monitors-only files so).

const fs = require('node:fs');

const HEADER_LINES = 10;
const WORDS = new Set(['scaled', 'monitors', 'monitors-only']);

// The words of `text`'s wine-runs line, as a Set (empty without one); throws
// naming `file` on a word it does not know, or a second line.
function wineRunsOf(text, file = 'the file') {
  const lines = text.split(/\r?\n/).slice(0, HEADER_LINES).filter((line) => /^\/\/\s*wine-runs:/.test(line));
  if (lines.length > 1) throw new Error(`${file}: more than one wine-runs line`);
  if (lines.length === 0) return new Set();
  const words = lines[0].replace(/^\/\/\s*wine-runs:/, '').split(/[\s,]+/).filter(Boolean);
  for (const word of words) {
    if (!WORDS.has(word)) throw new Error(`${file}: wine-runs: unknown word "${word}" (known: ${[...WORDS].join(', ')})`);
  }
  if (words.length === 0) throw new Error(`${file}: wine-runs: no words`);
  return new Set(words);
}

function wineRuns(file) {
  return wineRunsOf(fs.readFileSync(file, 'utf8'), file);
}

module.exports = { wineRuns, wineRunsOf, HEADER_LINES };

if (require.main === module) {
  const [word, ...files] = process.argv.slice(2);
  if (!WORDS.has(word)) {
    console.error(`usage: wine-runs.js <${[...WORDS].join('|')}> <files>...`);
    process.exit(2);
  }
  try {
    for (const file of files) if (wineRuns(file).has(word)) console.log(file);
  } catch (error) {
    console.error(`wine-runs: ${error.message}`);
    process.exit(1);
  }
}
