'use strict';
// The JavaScript layer over a loaded "tintaro" module: startTintaro, unchanged,
// and pickColor and pickRegion, one pick each as a Promise.

// A TypeError with the code Node's own argument checks give.
function argTypeError(message) {
  return Object.assign(new TypeError(message), { code: 'ERR_INVALID_ARG_TYPE' });
}

function outOfRangeError(message) {
  return Object.assign(new RangeError(message), { code: 'ERR_OUT_OF_RANGE' });
}

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value;
}

function checkSignal(fn, signal) {
  if (signal !== undefined &&
      (signal === null || typeof signal !== 'object' || !('aborted' in signal))) {
    throw argTypeError(`${fn}: options.signal must be an AbortSignal`);
  }
}

function busyError(fn) {
  return Object.assign(new Error(`${fn}: another pick is running in this process`),
    { code: 'ERR_TINTARO_BUSY' });
}

// A finite number option within its range, or undefined when not given.
function numberOption(options, key, { min, above }) {
  const value = options[key];
  if (value === undefined) return undefined;
  if (typeof value !== 'number') {
    throw argTypeError(`pickRegion: options.${key} must be a number, not ${describe(value)}`);
  }
  if (!Number.isFinite(value) || (min !== undefined && !(value >= min)) ||
      (above !== undefined && !(value > above))) {
    const range = min !== undefined ? `at least ${min}` : `above ${above}`;
    throw outOfRangeError(`pickRegion: options.${key} must be a finite number ${range}, not ${value}`);
  }
  return value;
}

// Source ids as velquist takes them: three fields separated by ':'.
function excludeOption(exclude) {
  if (exclude === undefined) return undefined;
  if (!Array.isArray(exclude)) {
    throw argTypeError(`pickRegion: options.exclude must be an array of source ids, not ${describe(exclude)}`);
  }
  const ids = [...exclude];
  ids.forEach((id, index) => {
    if (typeof id !== 'string' || id.split(':').length !== 3) {
      throw argTypeError(`pickRegion: options.exclude[${index}] must be a source id ("window:<handle>:0"), not ${typeof id === 'string' ? JSON.stringify(id) : describe(id)}`);
    }
  });
  return ids;
}

module.exports = function tintaroApi(native) {
  // Starts a pick with `start(onDone)` and settles its promise when the pick
  // is over: with the pick's own Error, with the signal's reason when it
  // aborted meanwhile, else with what `result()` returns (or throws). Throws
  // the busy error when the native start refuses.
  function settlePick(fn, signal, resolve, reject, start, result) {
    let aborted = false;
    const onAbort = () => {
      aborted = true;
      native.stopTintaro();
    };
    const onDone = (...error) => {
      if (signal !== undefined) signal.removeEventListener('abort', onAbort);
      if (error.length > 0) {
        reject(error[0]);
      } else if (aborted) {
        reject(signal.reason);
      } else {
        try {
          resolve(result());
        } catch (thrown) {
          reject(thrown);
        }
      }
    };
    if (start(onDone) === undefined) throw busyError(fn);
    if (signal !== undefined) signal.addEventListener('abort', onAbort, { once: true });
  }

  // Resolves with the clicked color ("rrggbb"), or null when Escape (or
  // stopTintaro) ended the pick. Rejects with the picker's own Error, with a
  // TypeError for bad arguments or options (then nothing starts), with an
  // Error of code ERR_TINTARO_BUSY while another pick of this process runs,
  // with options.signal's reason when it aborts before the pick is over (at
  // once, starting nothing, when it already has), and, after the pick, with
  // the first exception that onMove threw (the pick goes on). The keyboard
  // is on unless options.keyboard is false.
  function pickColor(options, onMove) {
    return new Promise((resolve, reject) => {
      if (options !== undefined && options !== null && typeof options !== 'object') {
        throw argTypeError('pickColor: options must be an object');
      }
      if (onMove !== undefined && typeof onMove !== 'function') {
        throw argTypeError('pickColor: onMove must be a function');
      }
      const { signal, ...nativeOptions } = options ?? {};
      checkSignal('pickColor', signal);
      if (signal !== undefined && signal.aborted) {
        reject(signal.reason);
        return;
      }
      let clicked = null;
      let moveError;
      let moveFailed = false;
      const listener = (event) => {
        if (event.event === 'mouseClick') {
          clicked = event.hex;
        } else if (event.event === 'mouseMove' && onMove !== undefined && !moveFailed) {
          try {
            onMove(event.hex);
          } catch (error) {
            moveFailed = true;
            moveError = error;
          }
        }
      };
      settlePick('pickColor', signal, resolve, reject,
        (onDone) => native.startTintaro(listener, onDone,
          { keyboard: true, ...nativeOptions, onMouseMoveEnabled: onMove !== undefined }),
        () => {
          if (moveFailed) throw moveError;
          return clicked;
        });
    });
  }

  // Resolves with the selection ({ kind, bounds, monitor, window }, physical
  // pixels), or null when Escape, the right button or stopTintaro ended the
  // pick. Rejects with the picker's own Error, with a TypeError or
  // RangeError naming a bad option (then nothing starts), with an Error of
  // code ERR_TINTARO_BUSY while another pick of this process runs, and with
  // options.signal's reason when it aborts before the pick is over (at once,
  // starting nothing, when it already has).
  function pickRegion(options) {
    return new Promise((resolve, reject) => {
      if (options !== undefined && options !== null && typeof options !== 'object') {
        throw argTypeError(`pickRegion: options must be an object, not ${describe(options)}`);
      }
      const given = options ?? {};
      const { signal } = given;
      checkSignal('pickRegion', signal);
      const nativeOptions = {};
      const snap = numberOption(given, 'snap', { min: 0 });
      if (snap !== undefined) nativeOptions.snap = snap;
      const aspectRatio = numberOption(given, 'aspectRatio', { above: 0 });
      if (aspectRatio !== undefined) nativeOptions.aspectRatio = aspectRatio;
      const { keyboard } = given;
      if (keyboard !== undefined) {
        if (typeof keyboard !== 'boolean') {
          throw argTypeError(`pickRegion: options.keyboard must be a boolean, not ${describe(keyboard)}`);
        }
        nativeOptions.keyboard = keyboard;
      }
      const exclude = excludeOption(given.exclude);
      if (exclude !== undefined) nativeOptions.exclude = exclude;
      if (signal !== undefined && signal.aborted) {
        reject(signal.reason);
        return;
      }
      let selection = null;
      settlePick('pickRegion', signal, resolve, reject,
        (onDone) => native.startRegionPick((selected) => { selection = selected; }, onDone, nativeOptions),
        () => selection);
    });
  }

  return {
    pickColor, pickRegion, startTintaro: native.startTintaro, stopTintaro: native.stopTintaro,
  };
};
