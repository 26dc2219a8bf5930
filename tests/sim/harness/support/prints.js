'use strict';
// A test file for tests/reporter.js: prints tintaro's progress lines among
// lines of its own, in chunks that end inside lines.
const { it } = require('node:test');

const pause = () => new Promise((resolve) => setTimeout(resolve, 30));

it('prints', async () => {
  process.stdout.write('kept line 1\nStartTin');
  await pause();
  process.stdout.write('taro called\r\nTintaro::Execute\nkept ');
  await pause();
  process.stdout.write('line 2\nStartTintaroX is not a progress line\nTintaro::Execute finished\n');
  await pause();
  process.stdout.write('StartTintaro parsing a param 0\nno line end at the end');
});
