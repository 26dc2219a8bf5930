'use strict';
// npm test: every set-up part, build and suite of ./plan.js, side by side
// (./scheduler.js), each job's output printed whole when it ends, then each
// runner's own summary lines, a table of every job's time, how often
// wine-node.sh started a node.exe again, and the total.
//   node scripts/test-all [--jobs N] [--only <regular expression>] [--list]
// --only: the jobs whose key or name matches (see --list), and what they need.
// TEST_JOBS (or --jobs) sets how many jobs run at once; by default it
// follows the processors this run may use and the memory that is free.
// Measured times go to .cache/test-times.json, which later runs schedule by
// (a clone without one uses the times committed in ./durations.json).

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { plan, ALL_PROCESSORS } = require('./plan.js');
const { runPlan } = require('./scheduler.js');
const { summaryLines, clock, minutes, timeTable, restartSummary } = require('./report.js');

const repoRoot = path.resolve(__dirname, '..', '..');
const MEASURED = path.join(repoRoot, '.cache', 'test-times.json');
const COMMITTED = path.join(__dirname, 'durations.json');
// A Wine run (node.exe, its children and fixtures, a wineserver, Xvfb) takes
// up to about this much memory; the machine keeps the rest.
const JOB_MEMORY = 1 << 30;
const RESERVED_MEMORY = 2 * (1 << 30);
// A Wine test file is stopped after five times its measured time, and never
// before five minutes: a hang then costs minutes of the run, not half an
// hour, and its output so far still reaches the log. Other jobs (set-up that
// downloads, builds) and unmeasured files get the ceiling.
const JOB_TIMEOUT_S = 1800;
const MIN_TIMEOUT_S = 300;
const TIMEOUT_FACTOR = 5;

function jobTimeout(job, expectedS) {
  if (!job.key.startsWith('wine:') || !(expectedS > 0)) return JOB_TIMEOUT_S;
  return Math.min(JOB_TIMEOUT_S, Math.max(MIN_TIMEOUT_S, Math.ceil(TIMEOUT_FACTOR * expectedS)));
}

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

function availableMemory() {
  const match = /^MemAvailable:\s+(\d+) kB/m.exec(fs.readFileSync('/proc/meminfo', 'utf8'));
  return match ? Number(match[1]) * 1024 : os.freemem();
}

// Most jobs wait far more than they compute (a Wine test waits on windows,
// ticks and input), so two run per processor, and one more, as long as the
// memory lasts.
function defaultSlots(cores = os.availableParallelism(), memory = availableMemory()) {
  const byMemory = Math.floor((memory - RESERVED_MEMORY) / JOB_MEMORY);
  return Math.max(2, Math.min(2 * cores + 1, byMemory));
}

// The processors this run may use, and their busy and total time so far.
function allowedCpus() {
  const list = /^Cpus_allowed_list:\s+(.*)$/m.exec(fs.readFileSync('/proc/self/status', 'utf8'));
  const cpus = new Set();
  for (const part of (list ? list[1] : '').split(',').filter(Boolean)) {
    const [from, to = from] = part.split('-').map(Number);
    for (let cpu = from; cpu <= to; cpu++) cpus.add(cpu);
  }
  return cpus;
}
function cpuTimes(cpus) {
  let busy = 0;
  let total = 0;
  for (const line of fs.readFileSync('/proc/stat', 'utf8').split('\n')) {
    const match = /^cpu(\d+) (.*)$/.exec(line);
    if (!match || !cpus.has(Number(match[1]))) continue;
    const [user, nice, system, idle, iowait, irq, softirq, steal] = match[2].split(' ').map(Number);
    busy += user + nice + system + irq + softirq + steal;
    total += user + nice + system + idle + iowait + irq + softirq + steal;
  }
  return { busy, total };
}

function option(name) {
  const at = process.argv.indexOf(name);
  return at < 0 ? undefined : process.argv[at + 1];
}

// The jobs whose key or name matches `pattern`, with everything they need.
function selected(jobs, pattern) {
  const byKey = new Map(jobs.map((job) => [job.key, job]));
  const keep = new Set();
  const take = (key) => {
    if (keep.has(key)) return;
    keep.add(key);
    for (const need of byKey.get(key).needs ?? []) take(need);
  };
  for (const job of jobs) if (pattern.test(job.key) || pattern.test(job.name)) take(job.key);
  return jobs.filter((job) => keep.has(job.key));
}

async function main() {
  const only = option('--only');
  const jobs = only === undefined ? plan(repoRoot) : selected(plan(repoRoot), new RegExp(only));
  if (process.argv.includes('--list')) {
    for (const job of jobs) console.log(`${job.key}\t${job.name}`);
    return 0;
  }
  const requested = option('--jobs') ?? process.env.TEST_JOBS;
  const slots = requested ? Number(requested) : defaultSlots();
  if (!Number.isInteger(slots) || slots < 1) throw new Error(`the number of jobs at once must be a whole number of 1 or more, not ${requested}`);
  const durations = { ...readJson(COMMITTED), ...readJson(MEASURED) };
  const cpus = allowedCpus();
  const cpuBefore = cpuTimes(cpus);
  const started = Date.now();
  console.log(`=== ${clock(new Date())} test-all: ${jobs.length} jobs, ${slots} at once, on ${os.availableParallelism()} processor(s)`);

  for (const job of jobs) {
    job.timeoutS ??= jobTimeout(job, durations[job.key]);
    // A Wine file that hangs runs once more, and the end of the log names it.
    job.runAgainAfterTimeout ??= job.key.startsWith('wine:');
  }
  const outcomes = await runPlan(jobs, {
    slots,
    capacities: { processors: ALL_PROCESSORS },
    durations,
    cwd: repoRoot,
    timeoutS: JOB_TIMEOUT_S,
    onEvent(event) {
      if (event.type === 'start') {
        console.log(`--- ${clock(event.startedAt)} start: ${event.job.name}`);
      } else if (event.type === 'skip') {
        console.log(`=== ${event.job.name}: not run, ${event.because ? `${event.because.name} did not pass` : 'its needs cannot be met'}`);
      } else {
        const { result } = event;
        const how = event.passed ? 'passed' : `FAILED (${result.signal ?? `status ${result.status}`})`;
        console.log(`\n=== ${clock(new Date())} ${event.job.name}: ${how} in ${result.seconds.toFixed(0)} s`
          + ` (started ${clock(event.startedAt)})`);
        process.stdout.write(result.output.endsWith('\n') || result.output === '' ? result.output : `${result.output}\n`);
      }
    },
  });

  // Times of the jobs that passed, for the next run's schedule.
  const measured = readJson(MEASURED);
  for (const [key, outcome] of outcomes) {
    if (outcome.passed) measured[key] = Math.round(outcome.result.seconds);
  }
  fs.mkdirSync(path.dirname(MEASURED), { recursive: true });
  fs.writeFileSync(MEASURED, `${JSON.stringify(measured, null, 1)}\n`);

  console.log('\n=== summaries: each runner\'s own');
  for (const job of jobs) {
    const outcome = outcomes.get(job.key);
    if (!outcome || outcome.skipped) continue;
    const lines = summaryLines(outcome.result.output);
    if (lines.length === 0) continue;
    console.log(`--- ${job.name}`);
    console.log(lines.join('\n'));
  }
  console.log('\n=== times');
  console.log(timeTable(jobs, outcomes));
  console.log(`\n=== ${restartSummary(jobs, outcomes)}`);

  const cpuAfter = cpuTimes(cpus);
  const busy = cpuAfter.total > cpuBefore.total
    ? Math.round((100 * (cpuAfter.busy - cpuBefore.busy)) / (cpuAfter.total - cpuBefore.total)) : 0;
  const failed = jobs.filter((job) => !outcomes.get(job.key)?.passed);
  console.log(`\n=== total: ${minutes((Date.now() - started) / 1000)}, ${slots} jobs at once on ${cpus.size} processor(s), busy ${busy} % of the time`);
  if (failed.length > 0) {
    console.log(`test-all: ${failed.length} of ${jobs.length} jobs did not pass: ${failed.map((job) => job.name).join('; ')}`);
    return 1;
  }
  console.log(`test-all: all ${jobs.length} jobs passed`);
  return 0;
}

if (require.main === module) {
  main().then((status) => { process.exitCode = status; }, (error) => {
    console.error(`test-all: ${error.stack}`);
    process.exitCode = 1;
  });
}

module.exports = { defaultSlots, selected, jobTimeout };
