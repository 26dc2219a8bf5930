'use strict';
// A Worker terminated, or exiting, or the process exiting, while a listener
// or completion callback of either module runs: the Worker's 'exit' event
// comes, nothing ends the process (node-addon-api's fatal "Error::Error
// napi_define_properties" among others), the process exits with status 0 by
// itself, and the Workers' hooks, picker threads, timers and events are gone.
// The same cases as the Wine tests (tests/wine/hosts/teardown-*.test.js), each
// in a child node process that drives the simulated desktop itself.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { CASES, runChild, expectedLines } = require('../../support/teardown-cases.js');

// A child still running by then hangs: the test fails.
const CHILD_TIMEOUT_MS = 60000;
const LEFT = 'left {"hooks":0,"noQueues":true,"eventHandles":0,"timers":0}';

describe('a Worker or the process ends while a listener runs', { concurrency: 4 }, () => {
  for (const c of CASES) {
    it(`${c.name}: ${c.ending === 'main-exit' ? 'the process exits with status 0' : "the Worker's 'exit' comes, the process ends with status 0"}`, async () => {
      const runs = c.ending === 'main-exit' ? c.repeats : 1;
      const repeats = c.ending === 'main-exit' ? 1 : c.repeats;
      for (let run = 0; run < runs; run++) {
        const { status, signal, stderr, hung } = await runChild(c, { repeats, timeoutMs: CHILD_TIMEOUT_MS });
        assert.ok(!hung, `the child hung: ${stderr}`);
        assert.doesNotMatch(stderr, /FATAL|Aborted|terminate called|worker error/, stderr);
        assert.deepEqual([signal, status], [null, 0], stderr);
        const lines = stderr.split('\n').filter((l) => l !== '');
        const expected = expectedLines(c, repeats);
        if (expected.length > 0) expected.push(LEFT);
        assert.deepEqual(lines, expected);
      }
    });
  }
});
