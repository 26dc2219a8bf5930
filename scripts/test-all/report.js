'use strict';
// What the end of a test run's log shows: each runner's own summary lines
// (node:test's TAP counts, CTest's verdict, libFuzzer's last line), then one
// table of every step's and every Wine file's time, how often node.exe was
// started again, then the total.

// Lines that a runner prints to sum up its run.
const SUMMARY_LINE = [
  /^# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) \S/, // node:test (TAP)
  /^\d+% tests passed, \d+ tests? failed out of \d+/, // CTest
  /^Total Test time \(real\) =/, // CTest
  /^The following tests FAILED:/, // CTest
  /^Done \d+ runs in \d+ second/, // libFuzzer
];

// The summary lines of one job's output, in order, without their line ends.
function summaryLines(output) {
  return output.split(/\r?\n/).filter((line) => SUMMARY_LINE.some((re) => re.test(line)));
}

function clock(date) {
  return date.toISOString().slice(11, 19);
}

function minutes(seconds) {
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)} min ${String(whole % 60).padStart(2, '0')} s`;
}

// One row per job of the plan, in plan order: seconds (or what became of
// it) and its name; Wine files carry their bed, node.exe and scale in the name.
function timeTable(jobs, outcomes) {
  const rows = jobs.map((job) => {
    const outcome = outcomes.get(job.key);
    let time;
    if (!outcome || outcome.skipped) time = 'not run';
    else time = `${outcome.result.seconds.toFixed(0).padStart(5)} s`;
    const verdict = outcome && !outcome.skipped && !outcome.passed ? '  FAILED' : '';
    return `${time.padStart(7)}  ${job.name}${verdict}`;
  });
  return ['   time  step', ...rows].join('\n');
}

// The lines scripts/wine-node.sh writes when it starts node.exe once more:
// it ended at its start having written nothing, or the run's wineserver
// ended on its own assertion (a fault of Wine 10.0).
const RESTART_LINE = /^wine-node: node\.exe ended with status \d+ before writing anything; starting it once more$/;
const SERVER_RESTART_LINE = /^wine-node: the wineserver ended on its own assertion \(.*\); starting node\.exe once more$/;
const RUN_AGAIN_LINE = /^test-all: stopped after its time; running it once more$/;

// How many times one job's output says node.exe was started again (for
// `line`, one of the two above).
function restartCount(output, line = RESTART_LINE) {
  return output.split(/\r?\n/).filter((text) => line.test(text)).length;
}

// One line per kind of restart: how many times node.exe was started again
// in the jobs that ran, and in which (a job's count after its name where it
// is more than one).
function restartSummary(jobs, outcomes) {
  const kinds = [
    ['node.exe restarted at its start', RESTART_LINE],
    ['node.exe restarted after its wineserver failed', SERVER_RESTART_LINE],
    ['Wine test files stopped after their time and run once more', RUN_AGAIN_LINE],
  ];
  return kinds.map(([label, line]) => {
    let total = 0;
    const where = [];
    for (const job of jobs) {
      const outcome = outcomes.get(job.key);
      if (!outcome || outcome.skipped) continue;
      const count = restartCount(outcome.result.output, line);
      if (count === 0) continue;
      total += count;
      where.push(count > 1 ? `${job.name} (${count})` : job.name);
    }
    return `${label}: ${total}${where.length > 0 ? ` (jobs: ${where.join('; ')})` : ''}`;
  }).join('\n=== ');
}

module.exports = {
  summaryLines, clock, minutes, timeTable, restartCount, restartSummary, SUMMARY_LINE, RESTART_LINE, SERVER_RESTART_LINE, RUN_AGAIN_LINE,
};
