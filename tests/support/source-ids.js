'use strict';
// The capture-source id of a window handle (uniqueness count 0: the form the
// simulation's and the fixtures' handles take).

const idOf = (handle) => `window:${handle}:0`;

module.exports = { idOf };
