'use strict';
// Runs a plan of jobs side by side: each job is a command with the jobs it
// needs, started once they have all passed, while at most `slots` jobs run
// and the resources that jobs name (the processors) last.
// Of the jobs that are ready, the one with the longest chain of measured
// time ahead of it (its own and that of the longest chain of jobs waiting on
// it) starts first, so the long files and the steps that hold others up do
// not end up last. A job's output (standard output and error, in the order
// written) goes to a file of its own and is printed whole when it ends, so
// the outputs of jobs never interleave. A job whose needs failed is not run.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Time assumed for a job that has never been measured: long enough that it
// starts early rather than last.
const UNMEASURED_S = 60;

// Each job's chain length: its own time plus the longest chain of the jobs
// that need it. Throws for a need that names no job, and for a cycle.
function chainLengths(jobs, durations = {}) {
  const byKey = new Map(jobs.map((job) => [job.key, job]));
  const dependents = new Map(jobs.map((job) => [job.key, []]));
  for (const job of jobs) {
    for (const need of job.needs ?? []) {
      if (!byKey.has(need)) throw new Error(`${job.key} needs ${need}, which is not in the plan`);
      dependents.get(need).push(job.key);
    }
  }
  const lengths = new Map();
  const visiting = new Set();
  const length = (key) => {
    if (lengths.has(key)) return lengths.get(key);
    if (visiting.has(key)) throw new Error(`the plan has a cycle through ${key}`);
    visiting.add(key);
    const own = durations[key] ?? UNMEASURED_S;
    const after = Math.max(0, ...dependents.get(key).map(length));
    visiting.delete(key);
    lengths.set(key, own + after);
    return own + after;
  };
  for (const job of jobs) length(job.key);
  return lengths;
}

// The order in which ready jobs start: longest chain first, then plan order.
function startOrder(ready, lengths, planIndex) {
  return [...ready].sort((a, b) => lengths.get(b.key) - lengths.get(a.key) || planIndex.get(a.key) - planIndex.get(b.key));
}

const KILL_GRACE_MS = 15000;

// Waits up to `graceMs` for process group `pgid` to end, then kills what is left.
async function endGroup(pgid, graceMs) {
  const alive = () => {
    try {
      process.kill(-pgid, 0);
      return true;
    } catch {
      return false;
    }
  };
  for (const until = Date.now() + graceMs; alive() && Date.now() < until;) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  try { process.kill(-pgid, 'SIGKILL'); } catch { /* already gone */ }
}

// Runs one job: resolves to { status, signal, seconds, output } once it and
// its process group have ended (or it has been stopped after `timeoutS`).
function runJob(job, { cwd, env, outputDir, timeoutS }) {
  return new Promise((resolve) => {
    const file = path.join(outputDir, `${job.key.replace(/[^A-Za-z0-9.-]+/g, '_')}.log`);
    const fd = fs.openSync(file, 'w');
    const started = process.hrtime.bigint();
    const [command, ...args] = job.nice ? ['nice', '-n', String(job.nice), ...job.command] : job.command;
    let child;
    try {
      child = spawn(command, args, {
        cwd, env: { ...env, ...job.env }, stdio: ['ignore', fd, fd], detached: true,
      });
    } catch (error) {
      fs.closeSync(fd);
      resolve({ status: null, signal: null, seconds: 0, output: `${error.message}\n`, error });
      return;
    }
    fs.closeSync(fd);
    let timedOut = false;
    // SIGTERM first, so the job's processes can still print what they hold
    // (wine-node.sh keeps node.exe's output until node.exe ends); whatever
    // of the group is left after the grace gets SIGKILL.
    const timer = timeoutS ? setTimeout(() => {
      timedOut = true;
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    }, timeoutS * 1000) : null;
    const finish = async (status, signal, error) => {
      if (timer) clearTimeout(timer);
      if (timedOut) await endGroup(child.pid, KILL_GRACE_MS);
      const seconds = Number(process.hrtime.bigint() - started) / 1e9;
      let output = fs.readFileSync(file, 'utf8');
      if (timedOut) output += `test-all: stopped after ${timeoutS} s\n`;
      if (error) output += `test-all: ${error.message}\n`;
      fs.rmSync(file, { force: true });
      resolve({ status, signal, seconds, output, timedOut });
    };
    child.once('error', (error) => finish(null, null, error));
    child.once('exit', (status, signal) => finish(status, signal));
    job.process = child;
  });
}

const RUN_AGAIN_LINE = 'test-all: stopped after its time; running it once more';

// A job that asks for it (job.runAgainAfterTimeout) and is stopped after its
// time runs once more; its output keeps both runs, the first ending in
// RUN_AGAIN_LINE, which the end of the log counts and names.
async function runJobAgainAfterTimeout(job, options) {
  const first = await runJob(job, options);
  if (!first.timedOut || !job.runAgainAfterTimeout) return first;
  const second = await runJob(job, options);
  return { ...second, seconds: first.seconds + second.seconds, output: `${first.output}${RUN_AGAIN_LINE}\n${second.output}` };
}

// Whether `job` can start beside the running jobs: each resource it names
// (job.uses, e.g. { heavy: 1 }) must have that much of its capacity left.
// A resource without a capacity is not limited.
function fits(job, running, capacities) {
  return Object.entries(job.uses ?? {}).every(([resource, amount]) => {
    const capacity = capacities[resource];
    if (capacity === undefined) return true;
    let used = 0;
    for (const other of running.values()) used += other.uses?.[resource] ?? 0;
    return used + amount <= capacity;
  });
}

// Runs the plan. `onEvent` gets { type: 'start' | 'end' | 'skip', job, result? }
// as jobs start and end (an ended job's result holds its whole output).
// `capacities` limits what jobs that name a resource use at once (see fits;
// a job that asks for more than a capacity runs when nothing else uses it).
// Resolves to a Map from job key to { job, passed, skipped, result, startedAt }.
async function runPlan(jobs, {
  slots, capacities = {}, durations = {}, cwd = process.cwd(), env = process.env, timeoutS, onEvent = () => {},
}) {
  if (!(slots >= 1)) throw new Error(`slots must be at least 1, not ${slots}`);
  const lengths = chainLengths(jobs, durations);
  const planIndex = new Map(jobs.map((job, i) => [job.key, i]));
  const outputDir = fs.mkdtempSync(path.join(os.tmpdir(), 'test-all-'));
  const outcomes = new Map();
  const running = new Map();
  let pending = [...jobs];

  const stopAll = () => {
    for (const job of running.values()) {
      try { process.kill(-job.process.pid, 'SIGKILL'); } catch { /* already gone */ }
    }
  };
  const onSignal = (signal) => { stopAll(); process.exit(signal === 'SIGINT' ? 130 : 143); };
  process.once('SIGINT', onSignal);
  process.once('SIGTERM', onSignal);

  try {
    await new Promise((resolveAll) => {
      const pump = () => {
        // Jobs whose needs failed or were skipped are skipped in turn.
        let changed = true;
        while (changed) {
          changed = false;
          for (const job of pending) {
            const failedNeed = (job.needs ?? []).find((need) => outcomes.has(need) && !outcomes.get(need).passed);
            if (failedNeed) {
              outcomes.set(job.key, { job, passed: false, skipped: true, because: failedNeed });
              onEvent({ type: 'skip', job, because: outcomes.get(failedNeed).job });
              pending = pending.filter((other) => other !== job);
              changed = true;
              break;
            }
          }
        }
        const ready = pending.filter((job) => (job.needs ?? []).every((need) => outcomes.get(need)?.passed));
        for (const job of startOrder(ready, lengths, planIndex)) {
          if (running.size >= slots) break;
          const alone = Object.keys(job.uses ?? {}).every((r) => ![...running.values()].some((o) => o.uses?.[r]));
          if (!fits(job, running, capacities) && !alone) continue;
          pending = pending.filter((other) => other !== job);
          running.set(job.key, job);
          const startedAt = new Date();
          onEvent({ type: 'start', job, startedAt });
          runJobAgainAfterTimeout(job, { cwd, env, outputDir, timeoutS: job.timeoutS ?? timeoutS }).then((result) => {
            running.delete(job.key);
            const passed = result.status === 0;
            outcomes.set(job.key, { job, passed, skipped: false, result, startedAt });
            onEvent({ type: 'end', job, result, passed, startedAt });
            pump();
          });
        }
        if (running.size === 0) {
          // Whatever is left waits on a job that can never pass.
          for (const job of pending) {
            outcomes.set(job.key, { job, passed: false, skipped: true, because: null });
            onEvent({ type: 'skip', job, because: null });
          }
          pending = [];
          resolveAll();
        }
      };
      pump();
    });
  } finally {
    process.removeListener('SIGINT', onSignal);
    process.removeListener('SIGTERM', onSignal);
    fs.rmSync(outputDir, { recursive: true, force: true });
  }
  return outcomes;
}

module.exports = { chainLengths, startOrder, fits, runJob, runPlan, UNMEASURED_S, RUN_AGAIN_LINE };
