'use strict';
// Calls of velquist's own functions with an argument of the wrong type, each
// with the TypeError message it must throw (code ERR_INVALID_ARG_TYPE): the
// same on the simulated desktop and under Wine. `native` is the loaded module.

function nativeArgumentCases(native) {
  const fn = () => {};
  return [
    ['getWindowDetailLists', () => native.getWindowDetailLists('window:1:0'), 'getWindowDetailLists: sourceIds must be an array of strings'],
    ['getWindowDetailLists', () => native.getWindowDetailLists(['window:1:0', 7]), 'getWindowDetailLists: sourceIds[1] must be a string'],
    ['watchWindowChanges', () => native.watchWindowChanges({}, fn), 'watchWindowChanges: sourceIds must be an array of strings'],
    ['watchWindowChanges', () => native.watchWindowChanges(['window:1:0'], null), 'watchWindowChanges: listener must be a function'],
    ['watchWindowChanges', () => native.watchWindowChanges([null], fn), 'watchWindowChanges: sourceIds[0] must be a string'],
    ['watchForegroundChanges', () => native.watchForegroundChanges('listener'), 'watchForegroundChanges: listener must be a function'],
    ['closeWatch', () => native.closeWatch('1'), 'closeWatch: id must be a number'],
  ];
}

module.exports = { nativeArgumentCases };
