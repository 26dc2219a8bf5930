'use strict';
// The monitors of a run on several (WINE_MONITORS, scripts/with-monitors.sh),
// in Windows screen coordinates: Wine puts the primary's top-left corner, the
// first monitor named, at 0,0. The suites of tests/wine/monitors run only on
// such a server; scripts/test-all/plan.js names the layouts.

function parse(text) {
  return text.trim().split(/\s+/).map((entry) => {
    const match = /^(\d+)x(\d+)\+(\d+)\+(\d+)$/.exec(entry);
    if (!match) throw new Error(`WINE_MONITORS: '${entry}' is not WIDTHxHEIGHT+X+Y`);
    const [width, height, x, y] = match.slice(1).map(Number);
    return { width, height, x, y };
  });
}

// [{ left, top, right, bottom, primary }], primary first, as WINE_MONITORS
// lists them; throws where the run has no such server.
function monitorsOfRun(env = process.env) {
  if (!env.WINE_MONITORS) {
    throw new Error('this suite runs on several monitors: set WINE_MONITORS (see scripts/with-monitors.sh)');
  }
  const entries = parse(env.WINE_MONITORS);
  const [primary] = entries;
  return entries.map(({ width, height, x, y }, i) => ({
    left: x - primary.x, top: y - primary.y, right: x - primary.x + width, bottom: y - primary.y + height, primary: i === 0,
  }));
}

// The X root layout of the run's monitors with one of them changed:
// `monitors` in Windows coordinates (or 'off'), for input.monitorLayout().
function rootLayout(monitors, env = process.env) {
  const [primary] = parse(env.WINE_MONITORS);
  return monitors.map((m) => (m === 'off' ? 'off'
    : `${m.right - m.left}x${m.bottom - m.top}+${m.left + primary.x}+${m.top + primary.y}`));
}

const contains = (m, x, y) => x >= m.left && x < m.right && y >= m.top && y < m.bottom;
const onMonitor = (monitors, x, y) => monitors.find((m) => contains(m, x, y)) ?? null;

// Where two monitors meet: a point on the edge they share, in the middle of
// it, with `side` the direction from the first monitor to the second.
function boundaries(monitors) {
  const found = [];
  for (const a of monitors) {
    for (const b of monitors) {
      if (a === b) continue;
      if (a.right === b.left) {
        const top = Math.max(a.top, b.top);
        const bottom = Math.min(a.bottom, b.bottom);
        if (bottom - top >= 40) found.push({ from: a, to: b, x: a.right, y: Math.floor((top + bottom) / 2), side: 'right' });
      }
      if (a.bottom === b.top) {
        const left = Math.max(a.left, b.left);
        const right = Math.min(a.right, b.right);
        if (right - left >= 40) found.push({ from: a, to: b, x: Math.floor((left + right) / 2), y: a.bottom, side: 'below' });
      }
    }
  }
  return found;
}

module.exports = { monitorsOfRun, rootLayout, onMonitor, contains, boundaries };
