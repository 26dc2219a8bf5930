'use strict';
// What the end of a test run's log shows: each runner's own summary lines
// (node:test's TAP counts, CTest's verdict, libFuzzer's last line), then one
// table of every step's and every Wine file's time, then the total.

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

module.exports = { summaryLines, clock, minutes, timeTable, SUMMARY_LINE };
