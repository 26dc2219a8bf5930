'use strict';
// The JavaScript layer over a loaded "tintaro" module: startTintaro, unchanged,
// and pickColor, one pick as a Promise.

// A TypeError with the code Node's own argument checks give.
function argTypeError(message) {
  return Object.assign(new TypeError(message), { code: 'ERR_INVALID_ARG_TYPE' });
}

module.exports = function tintaroApi(native) {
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
      if (signal !== undefined &&
          (signal === null || typeof signal !== 'object' || !('aborted' in signal))) {
        throw argTypeError('pickColor: options.signal must be an AbortSignal');
      }
      if (signal !== undefined && signal.aborted) {
        reject(signal.reason);
        return;
      }
      let clicked = null;
      let moveError;
      let moveFailed = false;
      let aborted = false;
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
      const onAbort = () => {
        aborted = true;
        native.stopTintaro();
      };
      const onDone = (...error) => {
        if (signal !== undefined) signal.removeEventListener('abort', onAbort);
        if (error.length > 0) reject(error[0]);
        else if (aborted) reject(signal.reason);
        else if (moveFailed) reject(moveError);
        else resolve(clicked);
      };
      const started = native.startTintaro(listener, onDone,
        { keyboard: true, ...nativeOptions, onMouseMoveEnabled: onMove !== undefined });
      if (started === undefined) {
        throw Object.assign(new Error('pickColor: another pick is running in this process'),
          { code: 'ERR_TINTARO_BUSY' });
      }
      if (signal !== undefined) signal.addEventListener('abort', onAbort, { once: true });
    });
  }

  return { pickColor, startTintaro: native.startTintaro, stopTintaro: native.stopTintaro };
};
