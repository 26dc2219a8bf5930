'use strict';
// The JavaScript layer over a loaded "systemRecord" module: its own functions,
// unchanged, getWindowInfo, which takes and gives arrays, the window
// geometry functions (records of numbers and booleans in physical pixels),
// and the watches, which push window changes as they happen.

// The watch object of watchWindows and watchForeground: close() ends it (no
// record reaches the listener after it returns), as do [Symbol.dispose] and
// an abort of options.signal; a watch of windows also ends by itself once
// every window it follows has closed.
class WindowWatch {
  #close;

  constructor(close) {
    this.#close = close;
  }

  close() {
    const close = this.#close;
    this.#close = null;
    if (close !== null) close();
  }
}

// `using watch = watchWindows(...)` closes it at the end of the block.
// Symbol.dispose exists from Node 20.4 (and 18.18) on; older versions have
// no such symbol, and the method goes under the name they registered for it.
Object.defineProperty(WindowWatch.prototype, Symbol.dispose ?? Symbol.for('nodejs.dispose'), {
  value: function dispose() {
    this.close();
  },
  writable: true,
  configurable: true,
});

function describe(value) {
  return value === null ? 'null' : typeof value;
}

// options: undefined, or an object whose `signal` is undefined or has the
// shape a watch uses of an AbortSignal (aborted, addEventListener and
// removeEventListener), as Node's and browsers' signals have.
function signalOption(fn, options) {
  if (options === undefined) return undefined;
  if (options === null || typeof options !== 'object') {
    throw new TypeError(`${fn}: options must be an object, not ${describe(options)}`);
  }
  const { signal } = options;
  if (signal !== undefined &&
      (signal === null || typeof signal !== 'object' || !('aborted' in signal) ||
       typeof signal.addEventListener !== 'function' || typeof signal.removeEventListener !== 'function')) {
    throw new TypeError(`${fn}: options.signal must be an AbortSignal`);
  }
  return signal;
}

// A copy of an array of strings, each element read once (a getter or a proxy
// cannot hand the native function something else than was checked).
function sourceIdList(fn, sourceIds) {
  if (!Array.isArray(sourceIds)) {
    throw new TypeError(`${fn}: sourceIds must be an array of strings`);
  }
  const length = sourceIds.length;
  const ids = [];
  for (let index = 0; index < length; index++) {
    const id = sourceIds[index];
    if (typeof id !== 'string') {
      throw new TypeError(`${fn}: sourceIds[${index}] must be a string, not ${describe(id)}`);
    }
    ids.push(id);
  }
  return ids;
}

module.exports = function velquistApi(native) {
  // Opens a native watch unless the signal has already aborted; the watch
  // closes when the signal aborts. open(ended) opens it; the native side
  // calls ended() when the watch has ended by itself.
  function openWatch(signal, open) {
    if (signal?.aborted) return new WindowWatch(null);
    let onAbort = null;
    const letGo = () => {
      if (onAbort !== null) signal.removeEventListener('abort', onAbort);
      onAbort = null;
    };
    let watch = null;
    const id = open(() => {
      letGo();
      watch?.close();
    });
    watch = new WindowWatch(() => {
      letGo();
      native.closeWatch(id);
    });
    if (signal !== undefined) {
      onAbort = () => watch.close();
      signal.addEventListener('abort', onAbort, { once: true });
    }
    return watch;
  }

  // Records { sourceId, changes, window } for each change of the windows the
  // ids name; one "closed" record at once for an id that names no window.
  // sourceId (and window.sourceId) is the id exactly as given.
  function watchWindows(sourceIds, listener, options) {
    const ids = sourceIdList('watchWindows', sourceIds);
    if (typeof listener !== 'function') {
      throw new TypeError(`watchWindows: listener must be a function, not ${describe(listener)}`);
    }
    const signal = signalOption('watchWindows', options);
    // No window to follow: the watch has ended already.
    if (ids.length === 0) return new WindowWatch(null);
    return openWatch(signal, (ended) => native.watchWindowChanges(ids, (index, changes, window, last) => {
      const sourceId = ids[index];
      if (window !== null) window.sourceId = sourceId;
      // The native watch closes itself after this call.
      if (last) ended();
      listener({ sourceId, changes, window });
    }));
  }

  // Records { window } each time the foreground window changes.
  function watchForeground(listener, options) {
    if (typeof listener !== 'function') {
      throw new TypeError(`watchForeground: listener must be a function, not ${describe(listener)}`);
    }
    const signal = signalOption('watchForeground', options);
    return openWatch(signal, () => native.watchForegroundChanges((window) => listener({ window })));
  }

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

  // A record or null per id, in the order given; sourceId is the id exactly
  // as given.
  function getWindows(sourceIds) {
    const ids = sourceIdList('getWindows', sourceIds);
    const records = native.getWindowDetailLists(ids);
    for (let index = 0; index < records.length; index++) {
      if (records[index] !== null) records[index].sourceId = ids[index];
    }
    return records;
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
    watchWindows,
    watchForeground,
    getWindowInfoLists: native.getWindowInfoLists,
    enumerateMaximizeWindows: native.enumerateMaximizeWindows,
  };
};
