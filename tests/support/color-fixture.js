'use strict';
// Client for build/win/test-helpers/color-fixture.exe: popup windows of known
// colors, and queries about what the desktop shows (window under a point,
// screen pixel, foreground window, a window of a class).

const { spawn, execFile } = require('node:child_process');
const { FixtureProcess } = require('./fixture-process.js');

const { repoRoot, windowsHelperPath } = require('../modules.js');

const fixtureExe = process.env.COLOR_FIXTURE_EXE || windowsHelperPath('color-fixture.exe');

function parseWindowLine(line) {
  const [, index, left, top, right, bottom, color, read] = line.split(' ');
  return {
    index: Number(index),
    left: Number(left),
    top: Number(top),
    right: Number(right),
    bottom: Number(bottom),
    color,
    read,
    centre: {
      x: Math.floor((Number(left) + Number(right)) / 2),
      y: Math.floor((Number(top) + Number(bottom)) / 2),
    },
  };
}

class ColorFixture extends FixtureProcess {
  constructor(child) {
    super(child, 'color-fixture');
    this.windows = [];
  }

  // windows: [{ left, top, width, height, color: 'rrggbb' or 'pattern',
  // app }]; an `app` window is enabled, is activated by a click and counts
  // the input it gets (see input()).
  static async start(windows, { timeout = 30000 } = {}) {
    const args = windows.map((w) => `${w.left},${w.top},${w.width},${w.height},${w.color}${w.app ? ',app' : ''}`);
    const child = spawn(fixtureExe, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const fixture = new ColorFixture(child);
    const spawnFailed = new Promise((_, reject) => child.once('error', reject));
    const ready = (async () => {
      for (;;) {
        const line = await fixture.nextLine();
        if (line === 'ready') return fixture;
        if (line.startsWith('window ')) fixture.windows.push(parseWindowLine(line));
        else throw new Error(`color-fixture: ${line}`);
      }
    })();
    try {
      return await fixture.withTimeout(Promise.race([ready, spawnFailed]), timeout, 'color-fixture to get ready');
    } catch (err) {
      child.kill();
      throw err;
    }
  }

  query(line) {
    return this.request(line);
  }

  // { className, color } at a screen point; color is 'rrggbb' or 'invalid'.
  async at(x, y) {
    const [, , , className, color] = (await this.query(`at ${x} ${y}`)).split(' ');
    return { className, color };
  }

  async foreground() {
    return (await this.query('foreground')).split(' ')[1];
  }

  // The first top-level window of a class: { visible, left, top, right, bottom } or null.
  async find(className) {
    const parts = (await this.query(`find ${className}`)).split(' ');
    if (parts[2] === 'none') return null;
    const [left, top, right, bottom] = parts.slice(3).map(Number);
    return { visible: parts[2] === 'visible', left, top, right, bottom };
  }

  async cursor() {
    const parts = (await this.query('cursor')).split(' ');
    return parts[1] === 'none' ? null : { x: Number(parts[1]), y: Number(parts[2]) };
  }

  // rcMonitor of the monitor at a point: { left, top, right, bottom } or null.
  async monitor(x, y) {
    const parts = (await this.query(`monitor ${x} ${y}`)).split(' ');
    if (parts[1] === 'none') return null;
    const [left, top, right, bottom] = parts.slice(1).map(Number);
    return { left, top, right, bottom };
  }

  // { buttons, keys, activations }: the button messages, key-downs and
  // activations by a click the app windows have had.
  async input() {
    const [, buttons, keys, activations] = (await this.query('input')).split(' ').map(Number);
    return { buttons, keys, activations };
  }

  // Every monitor: [{ left, top, right, bottom, primary }], as
  // EnumDisplayMonitors gives them.
  async monitors() {
    const numbers = (await this.query('monitors')).split(' ').slice(1).map(Number);
    const list = [];
    for (let i = 0; i + 5 <= numbers.length; i += 5) {
      const [left, top, right, bottom, primary] = numbers.slice(i, i + 5);
      list.push({ left, top, right, bottom, primary: primary === 1 });
    }
    return list;
  }

  // Extent of a text (no spaces) in a window DC's default font: { width, height }.
  async measure(text) {
    const parts = (await this.query(`measure ${text}`)).split(' ');
    if (parts[1] === 'none') throw new Error(`color-fixture could not measure ${text}`);
    return { width: Number(parts[1]), height: Number(parts[2]) };
  }

  // Extent of a text (spaces allowed) in the system's message font at the
  // screen's DPI: { width, height }.
  async measureMessage(text) {
    const parts = (await this.query(`measure-message ${text}`)).split(' ');
    if (parts[1] === 'none') throw new Error(`color-fixture could not measure ${text} in the message font`);
    return { width: Number(parts[1]), height: Number(parts[2]) };
  }

  // The widest text of the picker's text line, "0x", eight of the widest hex
  // digit (the first of equals) and a space, in the message font.
  async widestNumberText() {
    let widest = '0';
    let width = -1;
    for (const digit of '0123456789ABCDEF') {
      const w = (await this.measureMessage(digit)).width;
      if (w > width) {
        width = w;
        widest = digit;
      }
    }
    return this.measureMessage(`0x${widest.repeat(8)} `);
  }

  // LOGPIXELSX of the screen: 96, or 144 at 150 %.
  async dpi() {
    return Number((await this.query('dpi')).split(' ')[1]);
  }

  // The DPI awareness of the thread that created the first top-level window
  // of a class, as creation-awareness.node marks it: 'unaware', 'system',
  // 'per-monitor', 'per-monitor-v2' or 'unknown' (unmarked, or the platform
  // cannot tell); null without such a window.
  async awareness(className) {
    const answer = (await this.query(`awareness ${className}`)).split(' ')[2];
    return answer === 'none' ? null : answer;
  }

  close() {
    return super.close(10000);
  }
}

function runFixtureExe(args) {
  return new Promise((resolve, reject) => {
    execFile(fixtureExe, args, { encoding: 'utf8', timeout: 60000 }, (err, stdout) => {
      const line = String(stdout).trim();
      if (line.startsWith('error ')) reject(new Error(`color-fixture ${args[0]}: ${line}`));
      else if (err) reject(err);
      else resolve(line);
    });
  });
}

// { handles, gdi, user, source } of a process. Wine answers
// GetProcessHandleCount with 0; the fixture then counts the process's entries
// in the system handle list (source "SystemHandleInformation").
async function handleCount(pid) {
  const [, handles, , gdi, , user, , source] = (await runFixtureExe(['--handle-count', String(pid)])).split(' ');
  return { handles: Number(handles), gdi: Number(gdi), user: Number(user), source };
}

// { width, height, hotspotX, hotspotY } of the cursor that the system builds
// from a module's cursor group.
async function cursorInfo(modulePath, groupId) {
  const [, width, height, x, y] = (await runFixtureExe(['--cursor-info', modulePath, String(groupId)])).split(' ');
  return { width: Number(width), height: Number(height), hotspotX: Number(x), hotspotY: Number(y) };
}

// The color a "pattern" window shows at client point (x, y), as 'rrggbb':
// every pixel differs from its neighbours.
function patternColor(x, y) {
  const hex = (v) => (v & 0xff).toString(16).padStart(2, '0');
  return hex(x * 40) + hex(y * 40) + hex((x + y) * 20 + 128);
}

module.exports = {
  ColorFixture, fixtureExe, handleCount, cursorInfo, patternColor, repoRoot,
};
