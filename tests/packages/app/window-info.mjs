// The same from an ES module, with named imports.
import { getWindowInfo, getWindowInfoLists, getWindows } from 'velquist';
import * as velquist from 'velquist';

const ids = process.argv.slice(2);
const result = {
  host: process.execPath,
  // Node 23 and later also name the whole CommonJS value 'module.exports'.
  exports: Object.keys(velquist).filter((key) => key !== 'default' && key !== 'module.exports'),
  records: getWindowInfo(ids),
  native: getWindowInfoLists(JSON.stringify(ids)),
  details: getWindows(ids),
};
process.stdout.write(`result ${JSON.stringify(result)}\n`);
