'use strict';
// Reads a magnified preview back, on either bed: `colorAt(x, y)` gives the
// 'rrggbb' shown at a point of the swatch area { left, top, right, bottom }
// (right and bottom exclusive, in the reader's coordinates), `zoom` is the
// magnifier option and `sourceColor(dx, dy)` the screen's color dx, dy pixels
// from the sampled one; `outline` is the outline's width. Finds the centre
// cell (the one square of the sampled color inside an outline of one color),
// then checks every whole cell of the area against the screen. Returns what it found; throws an AssertionError
// naming the first pixel that differs.

const assert = require('node:assert/strict');

function readMagnified({ colorAt, area, zoom, sourceColor, outline: outlineWidth = 1 }) {
  const width = area.right - area.left;
  const height = area.bottom - area.top;
  const centreColor = sourceColor(0, 0);
  // The centre cell: a zoom x zoom square of the sampled color whose ring of
  // pixels just outside is all one other color, nearest the area's middle.
  let centre = null;
  const middle = { x: area.left + width / 2, y: area.top + height / 2 };
  for (let y = area.top + 1; y + zoom < area.bottom; y++) {
    for (let x = area.left + 1; x + zoom < area.right; x++) {
      if (colorAt(x, y) !== centreColor) continue;
      let square = true;
      for (let j = 0; j < zoom && square; j++) {
        for (let i = 0; i < zoom && square; i++) square = colorAt(x + i, y + j) === centreColor;
      }
      if (!square) continue;
      const outline = colorAt(x - 1, y - 1);
      let ring = outline !== centreColor;
      for (let k = -1; k <= zoom && ring; k++) {
        ring = colorAt(x + k, y - 1) === outline && colorAt(x + k, y + zoom) === outline &&
          colorAt(x - 1, y + k) === outline && colorAt(x + zoom, y + k) === outline;
      }
      if (!ring) continue;
      const distance = Math.abs(x + zoom / 2 - middle.x) + Math.abs(y + zoom / 2 - middle.y);
      if (!centre || distance < centre.distance) centre = { x, y, outline, distance };
    }
  }
  assert.ok(centre, `an outlined ${zoom} x ${zoom} square of ${centreColor} in the swatch area`);
  // The cell holds the area's middle (within one cell).
  assert.ok(Math.abs(centre.x + zoom / 2 - middle.x) <= zoom && Math.abs(centre.y + zoom / 2 - middle.y) <= zoom,
    `the centre cell at ${centre.x},${centre.y} lies in the middle of ${JSON.stringify(area)}`);

  // The outline, all of its width; every cell wholly inside the area shows
  // its screen pixel in every one of its pixels outside the outline.
  const w = outlineWidth;
  const ring = (x, y) => x >= centre.x - w && x < centre.x + zoom + w && y >= centre.y - w && y < centre.y + zoom + w &&
    !(x >= centre.x && x < centre.x + zoom && y >= centre.y && y < centre.y + zoom);
  for (let y = Math.max(area.top, centre.y - w); y < Math.min(area.bottom, centre.y + zoom + w); y++) {
    for (let x = Math.max(area.left, centre.x - w); x < Math.min(area.right, centre.x + zoom + w); x++) {
      if (ring(x, y)) assert.equal(colorAt(x, y), centre.outline, `outline pixel ${x},${y}`);
    }
  }
  let cells = 0;
  const first = (from, low) => from - Math.floor((from - low) / zoom) * zoom;
  for (let cy = first(centre.y, area.top); cy + zoom <= area.bottom; cy += zoom) {
    for (let cx = first(centre.x, area.left); cx + zoom <= area.right; cx += zoom) {
      const expected = sourceColor((cx - centre.x) / zoom, (cy - centre.y) / zoom);
      for (let y = cy; y < cy + zoom; y++) {
        for (let x = cx; x < cx + zoom; x++) {
          if (ring(x, y)) continue;
          assert.equal(colorAt(x, y), expected,
            `pixel ${x},${y} of the cell ${(cx - centre.x) / zoom},${(cy - centre.y) / zoom} from the centre`);
        }
      }
      cells++;
    }
  }
  return { centre: { x: centre.x, y: centre.y }, outline: centre.outline, cells };
}

module.exports = { readMagnified };
