'use strict';
// tintaro's picks (startTintaro's listener and completion, pickColor's onMove
// and Promise): a Worker or the process that ends while a listener runs ends
// cleanly (tests/support/wine-teardown-suite.js).

const { teardownSuite } = require('../../support/wine-teardown-suite.js');

const PICKER_SOURCES = new Set(['pick', 'onmove', 'ondone', 'promise']);
teardownSuite('a Worker or the process ends while a tintaro listener runs', (c) => PICKER_SOURCES.has(c.source));
