'use strict';
// Run by node.exe: sets the numeric locale of the C runtime the Windows
// modules share to argv[4] through c-locale.node (argv[3]), as a host may do,
// then loads velquist (argv[2]) and prints one JSON line with what setlocale
// answered, "%f" of 1.5 under that locale and getWindowInfoLists(argv[5]).
const { setNumericLocale } = require(process.argv[3]);
const { locale, sample } = setNumericLocale(process.argv[4]);
const velquist = require(process.argv[2]);
process.stdout.write(`${JSON.stringify({ locale, sample, result: velquist.getWindowInfoLists(process.argv[5]) })}\n`);
