'use strict';
// Run by a renamed copy of node.exe: loads the module given as argv[2], then
// prints one JSON line with its export names and the result of
// getWindowInfoLists(argv[3]).
const velquist = require(process.argv[2]);
process.stdout.write(`${JSON.stringify({
  exports: Object.keys(velquist),
  host: require('node:path').basename(process.execPath),
  result: velquist.getWindowInfoLists(process.argv[3]),
})}\n`);
