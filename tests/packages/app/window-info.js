'use strict';
// An application's use of velquist, loaded by name:
//   node window-info.js <source id>...
// Prints one line "result <JSON>", the form pick.js uses beside tintaro's own
// progress lines.

const velquist = require('velquist');

const ids = process.argv.slice(2);
const result = {
  host: process.execPath,
  exports: Object.keys(velquist),
  records: velquist.getWindowInfo(ids),
  native: velquist.getWindowInfoLists(JSON.stringify(ids)),
  details: velquist.getWindows(ids),
};
process.stdout.write(`result ${JSON.stringify(result)}\n`);
