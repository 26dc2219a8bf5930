'use strict';
// The JavaScript layer over a loaded "tintaro" module: startTintaro, unchanged,
// and pickColor, one pick as a Promise.

module.exports = function tintaroApi(native) {
  // Resolves with the clicked color ("rrggbb"), or null when Escape ended the
  // pick. Rejects with the picker's own Error, with a TypeError for bad
  // arguments or options (then nothing starts), with an Error of code
  // ERR_TINTARO_BUSY while another pick of this process runs, and, after the
  // pick, with the first exception that onMove threw (the pick goes on).
  function pickColor(options, onMove) {
    return new Promise((resolve, reject) => {
      if (options !== undefined && options !== null && typeof options !== 'object') {
        throw new TypeError('pickColor: options must be an object');
      }
      if (onMove !== undefined && typeof onMove !== 'function') {
        throw new TypeError('pickColor: onMove must be a function');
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
      const onDone = (...error) => {
        if (error.length > 0) reject(error[0]);
        else if (moveFailed) reject(moveError);
        else resolve(clicked);
      };
      const started = native.startTintaro(listener, onDone,
        { ...options, onMouseMoveEnabled: onMove !== undefined });
      if (started === undefined) {
        throw Object.assign(new Error('pickColor: another pick is running in this process'),
          { code: 'ERR_TINTARO_BUSY' });
      }
    });
  }

  return { pickColor, startTintaro: native.startTintaro };
};
