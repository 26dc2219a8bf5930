'use strict';
// velquist's watches (watchWindows, watchForeground, a 200 Hz stream of
// records) and the Workers that spin with no watch: a Worker or the process
// that ends while a listener runs ends cleanly (tests/support/wine-teardown-suite.js).

const { teardownSuite } = require('../../support/wine-teardown-suite.js');

const PICKER_SOURCES = new Set(['pick', 'onmove', 'ondone', 'promise']);
teardownSuite('a Worker or the process ends while a velquist listener runs', (c) => !PICKER_SOURCES.has(c.source));
