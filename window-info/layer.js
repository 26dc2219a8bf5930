'use strict';
// The JavaScript layer over a loaded "systemRecord" module: its own functions,
// unchanged, getWindowInfo, which takes and gives arrays, and the window
// geometry functions (records of numbers and booleans in physical pixels).

module.exports = function velquistApi(native) {
  // Records in the order of the ids. The module parses the JSON text itself
  // and puts the record of the last usable id first; ids that are not usable
  // (not three ':'-separated fields) give no record.
  function getWindowInfo(sourceIds) {
    if (!Array.isArray(sourceIds)) {
      throw new TypeError('getWindowInfo: sourceIds must be an array of strings');
    }
    for (let index = 0; index < sourceIds.length; index++) {
      const id = sourceIds[index];
      if (typeof id !== 'string') {
        throw new TypeError(`getWindowInfo: sourceIds[${index}] must be a string, not ${id === null ? 'null' : typeof id}`);
      }
    }
    if (sourceIds.length === 0) return [];
    const records = native.getWindowInfoLists(JSON.stringify(sourceIds));
    return records === undefined ? [] : records.reverse();
  }

  // A record or null per id, in the order given.
  function getWindows(sourceIds) {
    if (!Array.isArray(sourceIds)) {
      throw new TypeError('getWindows: sourceIds must be an array of strings');
    }
    for (let index = 0; index < sourceIds.length; index++) {
      const id = sourceIds[index];
      if (typeof id !== 'string') {
        throw new TypeError(`getWindows: sourceIds[${index}] must be a string, not ${id === null ? 'null' : typeof id}`);
      }
    }
    return native.getWindowDetailLists(sourceIds);
  }

  function listWindows() {
    return native.enumerateCaptureWindows();
  }

  function getForegroundWindow() {
    return native.getForegroundWindowInfo();
  }

  function listMonitors() {
    return native.enumerateMonitorInfos();
  }

  return {
    getWindowInfo,
    getWindows,
    listWindows,
    getForegroundWindow,
    listMonitors,
    getWindowInfoLists: native.getWindowInfoLists,
    enumerateMaximizeWindows: native.enumerateMaximizeWindows,
  };
};
