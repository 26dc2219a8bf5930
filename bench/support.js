'use strict';
// What the benchmarks share: their numeric options, the figures of a set of
// times, and running a benchmark again in the Windows node.exe under Wine.

const path = require('node:path');
const { spawnSync } = require('node:child_process');

const repoRoot = path.resolve(__dirname, '..');

// The number after `name` on the command line, else `fallback`.
function argValue(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? Number(process.argv[at + 1]) : fallback;
}

// Count, least, median, 95th percentile, most and mean of `values`; nulls
// (a figure not seen) are left out.
function stats(values) {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((sum, v) => sum + v, 0) / sorted.length;
  return { n: sorted.length, min: sorted[0], median: at(0.5), p95: at(0.95), max: sorted.at(-1), mean };
}

// Runs bench/<script> with this command line but --wine in the Windows
// node.exe under Wine (scripts/wine-node.sh); the exit status is its.
function runUnderWine(script) {
  const args = [path.join('bench', script), ...process.argv.slice(2).filter((a) => a !== '--wine')];
  const run = spawnSync(path.join(repoRoot, 'scripts', 'wine-node.sh'), args, { cwd: repoRoot, stdio: 'inherit' });
  process.exitCode = run.status === null ? 1 : run.status;
}

module.exports = { repoRoot, argValue, stats, runUnderWine };
