'use strict';
// wine-runs: scaled monitors
// The preview under Wine with Xvfb, read back from screenshots: the magnifier
// over a pattern whose every pixel differs from its neighbours, the preview's
// size at the prefix's DPI, and the text line (cleared between texts, and
// wide enough for "0x00DDDDDD " at 150 %). Run at 96 DPI and, in a prefix of
// its own, at 144 (WINE_DPI=144 scripts/run-wine-tests.sh ...).

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const input = require('../../support/input.js');
const { patternColor } = require('../../support/color-fixture.js');
const { waitFor } = require('../../support/waits.js');
const { screenImage } = require('../../support/screenshots.js');
const { PREVIEW_CLASS, startPick, moveTo, maskUnder, completion } = require('../../support/picking.js');
const { pickerDesk } = require('../../support/picker-desk.js');
const { readMagnified } = require('../../support/magnified.js');
const { windowsModulePath } = require('../../modules.js');

const tintaro = require(windowsModulePath('tintaro'));

const WINDOWS = [
  { left: 200, top: 160, width: 96, height: 96, color: 'pattern' },
  { left: 600, top: 160, width: 160, height: 120, color: 'dddddd' },
  { left: 600, top: 400, width: 160, height: 120, color: '000000' },
];

const desk = pickerDesk(WINDOWS);

// A length of the preview in logical pixels at the prefix's DPI.
const scaled = (logical) => Math.round(logical * desk.dpi / 96);

const screenshot = () => screenImage(input);

async function shownPreview() {
  return waitFor(async () => {
    const r = await desk.fixture.find(PREVIEW_CLASS);
    return r && r.visible ? r : null;
  }, { what: 'the preview' });
}

// The preview's client area on the screen (a one-pixel border) and the
// swatch's inside in it: a frame of one logical pixel, 2 in from the near
// edges and 4 from the far ones (in text mode the swatch ends at 24).
function layout(preview, showText) {
  const client = { left: preview.left + 1, top: preview.top + 1, right: preview.right - 1, bottom: preview.bottom - 1 };
  const line = Math.max(1, scaled(1));
  const width = preview.right - preview.left;
  const height = preview.bottom - preview.top;
  const swatch = {
    left: client.left + scaled(2) + line,
    top: client.top + scaled(2) + line,
    right: client.left + width - scaled(4) - line,
    bottom: client.top + (showText ? scaled(24) : height - scaled(4)) - line,
  };
  return { client, swatch, line, textTop: client.top + scaled(24) };
}

// Starts a pick with the pointer at (x, y), moves it a pixel and back so the
// preview shows beside it, and waits until the swatch shows `expected` at its
// middle (with the magnifier that lies in the sampled pixel's square).
async function pickAt(x, y, options, expected) {
  await moveTo(input, desk.fixture, x, y);
  const pick = (desk.current = startPick(tintaro, options));
  await maskUnder(desk.fixture, x, y);
  await moveTo(input, desk.fixture, x + 1, y);
  await moveTo(input, desk.fixture, x, y);
  let preview;
  let image;
  await waitFor(async () => {
    preview = await shownPreview();
    const { swatch } = layout(preview, options.showText);
    image = await screenshot();
    // The picker may still be taking the last move: a preview that moved
    // meanwhile is read again.
    if (JSON.stringify(await shownPreview()) !== JSON.stringify(preview)) return false;
    const middle = image.color(Math.floor((swatch.left + swatch.right) / 2), Math.floor((swatch.top + swatch.bottom) / 2));
    return middle === expected;
  }, { what: `the swatch to show ${expected}`, interval: 100 });
  return { pick, preview, image };
}

async function endCurrent() {
  await input.click(1);
  await completion(desk.current);
  desk.current = undefined;
}

describe(`the magnifier (${process.env.WINE_DPI || 96} DPI prefix)`, () => {
  for (const [zoom, previewSize] of [[4, 60], [9, 50]]) {
    it(`zoom ${zoom}: the pattern's pixels as ${zoom} px squares in their exact colors, the sampled one outlined in the middle`, async () => {
      const win = desk.fixture.windows[0];
      const at = { x: 45, y: 51 };
      const x = win.left + at.x;
      const y = win.top + at.y;
      const { preview, image } = await pickAt(x, y, { magnifier: zoom, previewSize }, patternColor(at.x, at.y));
      assert.deepEqual([preview.right - preview.left, preview.bottom - preview.top], [scaled(previewSize), scaled(previewSize)]);
      const { swatch, line } = layout(preview, false);
      const found = readMagnified({
        colorAt: (px, py) => image.color(px, py),
        area: swatch,
        zoom,
        outline: line,
        sourceColor: (dx, dy) => patternColor(at.x + dx, at.y + dy),
      });
      assert.ok(found.cells >= 9, `whole cells checked: ${found.cells}`);
      await endCurrent();
    });
  }
});

describe(`the preview's size and text line (${process.env.WINE_DPI || 96} DPI prefix)`, () => {
  it('the square preview is 50 logical pixels, its gaps scaled', async () => {
    const win = desk.fixture.windows[1];
    const x = win.left + 40;
    const y = win.top + 30;
    await pickAt(x, y, {}, 'dddddd');
    const expected = { visible: true, left: x + scaled(15), top: y + scaled(5),
      right: x + scaled(15) + scaled(50), bottom: y + scaled(5) + scaled(50) };
    // The pointer is back at x before the picker has taken that move.
    const preview = await waitFor(async () => {
      const r = await shownPreview();
      return JSON.stringify(r) === JSON.stringify(expected) ? r : null;
    }, { what: 'the preview beside the cursor' }).catch(() => shownPreview());
    assert.deepEqual(preview, expected);
    await endCurrent();
  });

  // The text line's rows, as the screen shows them, and the columns of the
  // client area where something other than the background is drawn.
  // The text line once two screenshots in a row show the same: a paint the
  // X server has not finished may be half on the screen.
  async function settledTextLine() {
    let last = null;
    return waitFor(async () => {
      const line = textLine(await screenshot(), await shownPreview());
      const settled = last !== null && JSON.stringify(line) === JSON.stringify(last);
      last = line;
      return settled ? line : null;
    }, { what: 'the text line to settle', interval: 100 });
  }

  function textLine(image, preview) {
    const { client, textTop } = layout(preview, true);
    const background = image.color(client.left, client.bottom - 1);
    const rows = [];
    let first = Infinity;
    let last = -Infinity;
    for (let py = textTop; py < client.bottom; py++) {
      let row = '';
      for (let px = client.left; px < client.right; px++) {
        const c = image.color(px, py);
        row += `${c} `;
        if (c !== background) {
          first = Math.min(first, px - client.left);
          last = Math.max(last, px - client.left);
        }
      }
      rows.push(row);
    }
    return { rows, first, last, width: client.right - client.left };
  }

  it('"0x00DDDDDD " fits inside the client area', async () => {
    const win = desk.fixture.windows[1];
    const { preview, image } = await pickAt(win.left + 40, win.top + 30, { showText: true }, 'dddddd');
    const { first, last, width } = textLine(image, preview);
    assert.ok(Number.isFinite(first), 'the text is drawn');
    assert.ok(first >= 1, `the text starts inside the left edge (column ${first})`);
    assert.ok(last <= width - 2, `the text ends inside the right edge (column ${last} of ${width})`);
    await endCurrent();
  });

  it('after a visit to dddddd the line shows "0x00000000 " as a pick that never left 000000 does', async () => {
    const light = desk.fixture.windows[1];
    const black = desk.fixture.windows[2];
    const x = black.left + 40;
    const y = black.top + 30;
    await pickAt(light.left + 40, light.top + 30, { showText: true }, 'dddddd');
    await moveTo(input, desk.fixture, x + 1, y);
    await moveTo(input, desk.fixture, x, y);
    await waitFor(async () => {
      const preview = await shownPreview();
      const { swatch } = layout(preview, true);
      return (await screenshot()).color(swatch.left + 2, swatch.top + 2) === '000000';
    }, { what: 'the swatch to show 000000', interval: 100 });
    const visited = await settledTextLine();
    await endCurrent();

    await pickAt(x, y, { showText: true }, '000000');
    const fresh = await settledTextLine();
    assert.deepEqual(visited.rows, fresh.rows);
    await endCurrent();
  });
});
