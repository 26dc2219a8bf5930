#!/usr/bin/env node
'use strict';
// Real input and screenshots on the Xvfb display, for tests running in the
// Windows node.exe under Wine (client: tests/support/input.js).
//
// The Windows node.exe cannot start Linux programs itself: spawning an ELF
// file fails with ENOENT, or, named *.exe, Wine starts it as a Unix process
// whose handle libuv cannot use (AssignProcessToJobObject fails and node
// aborts). So this Linux node process runs xdotool and import on the tests'
// behalf. It listens on 127.0.0.1 only, prints its port on the first line of
// standard output and serves one request per connection: a line of JSON
// {"op": ..., ...} answered by a line {"ok": true, "result": ...} or
// {"ok": false, "error": "..."}. Linux node can use `operations` directly.

const net = require('node:net');
const path = require('node:path');
const fs = require('node:fs');
const { execFile } = require('node:child_process');

const COMMAND_TIMEOUT_MS = 30000;

function run(file, args) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { timeout: COMMAND_TIMEOUT_MS }, (error, stdout, stderr) => {
      if (error) {
        reject(new Error(`${file} ${args.join(' ')}: ${stderr.trim() || error.message}`));
      } else {
        resolve(stdout);
      }
    });
  });
}

function keyName(name) {
  if (typeof name !== 'string' || !/^[A-Za-z0-9_+]+$/.test(name)) {
    throw new Error(`not a key name: ${name}`);
  }
  return name;
}

function integer(value, what) {
  if (!Number.isInteger(value)) throw new Error(`${what} must be an integer`);
  return String(value);
}

// A Windows path as the Wine prefix maps it: Z: is the Linux root, other
// drives are the links in <prefix>/dosdevices.
function linuxPath(windowsPath) {
  if (typeof windowsPath !== 'string') throw new Error('path must be a string');
  if (windowsPath.startsWith('/')) return windowsPath;
  const match = /^([A-Za-z]):[\\/](.*)$/.exec(windowsPath);
  if (!match) throw new Error(`not an absolute path: ${windowsPath}`);
  const rest = match[2].split(/[\\/]+/).filter(Boolean);
  const drive = match[1].toLowerCase();
  if (drive === 'z') return path.posix.join('/', ...rest);
  const prefix = process.env.WINEPREFIX || path.join(process.env.HOME || '/root', '.wine');
  return path.posix.join(fs.realpathSync(path.join(prefix, 'dosdevices', `${drive}:`)), ...rest);
}

// /proc/<pid>/stat: utime and stime (fields 14 and 15) in clock ticks, for
// all threads of the process; the command name may hold spaces, so fields
// are counted after its closing parenthesis.
const CLOCK_TICKS_PER_SECOND = 100;
function processCpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 1000 / CLOCK_TICKS_PER_SECOND;
}

// The X server of the run is the process whose id with-xvfb.sh or
// with-monitors.sh exports (both let the server choose its display through
// -displayfd, so no argument names it): Xvfb, or the Xorg of several
// monitors.
function cpuTimesOfRun() {
  const prefix = process.env.WINEPREFIX || '';
  const serverPid = process.env.X_SERVER_PID || '';
  const totals = { node: 0, wineserver: 0, xvfb: 0, xorg: 0 };
  const counted = { node: 0, wineserver: 0, xvfb: 0, xorg: 0 };
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1').split('\0').filter(Boolean);
      if (args.length === 0) continue;
      let kind = null;
      if (entry === serverPid) {
        kind = path.basename(args[0]) === 'Xvfb' ? 'xvfb' : 'xorg';
      } else {
        const isServer = /^wineserver(64)?$/.test(path.basename(args[0]));
        const isNode = /(^|[\\/])node\.exe$/i.test(args[0]);
        if (isServer || isNode) {
          const environ = fs.readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0');
          if (environ.includes(`WINEPREFIX=${prefix}`)) kind = isServer ? 'wineserver' : 'node';
        }
      }
      if (!kind) continue;
      totals[kind] += processCpuMs(entry);
      counted[kind] += 1;
    } catch {
      // The process ended while it was being read.
    }
  }
  return { ...totals, xserver: totals.xvfb + totals.xorg, processes: counted };
}

// Operations take and give Windows screen coordinates. Wine puts the primary
// monitor's top-left corner at 0,0, so on a server of several monitors
// (scripts/with-monitors.sh) X root coordinates are these plus the primary's
// place in the root, DISPLAY_ORIGIN ("x,y"; 0,0 on Xvfb).
function parseOrigin(text) {
  const match = /^(\d+),(\d+)$/.exec(text);
  if (!match) throw new Error(`an origin is "x,y", not ${text}`);
  return { x: Number(match[1]), y: Number(match[2]) };
}
// Changed by a new layout (monitorLayout) that moves the primary.
let origin = null;
function displayOrigin() {
  if (!origin) origin = parseOrigin(process.env.DISPLAY_ORIGIN || '0,0');
  return origin;
}
function rootPoint(x, y) {
  const origin = displayOrigin();
  return [integer(x + origin.x, 'x'), integer(y + origin.y, 'y')];
}

// `mousemove --sync` waits until the pointer has left where it was, and
// gives up only after 15 s when it is there already (xdotool 3.20160805, over
// a Wine window): the move to where the pointer is is sent without waiting.
async function moveArgs(x, y) {
  integer(x, 'x');
  integer(y, 'y');
  const [rootX, rootY] = rootPoint(x, y);
  const at = /x:(-?\d+) y:(-?\d+)/.exec(await run('xdotool', ['getmouselocation']));
  const there = at && at[1] === rootX && at[2] === rootY;
  return ['mousemove', ...(there ? [] : ['--sync']), rootX, rootY];
}

// Xvfb runs no window manager, so no X window may have the keyboard focus
// and Wine would not see a key: with `focus`, the window under the pointer
// gets it first, as from a focus-follows-mouse window manager.
async function focusUnderPointer(focus) {
  if (typeof focus !== 'boolean') throw new Error('focus must be true or false');
  if (!focus) return;
  const location = await run('xdotool', ['getmouselocation', '--shell']);
  const window = /^WINDOW=(\d+)$/m.exec(location);
  if (window && Number(window[1]) !== 0) {
    await run('xdotool', ['windowfocus', '--sync', window[1]]);
  }
}

const operations = {
  async mouseMove({ x, y }) {
    await run('xdotool', await moveArgs(x, y));
  },
  async click({ button }) {
    await run('xdotool', ['click', integer(button, 'button')]);
  },
  // One xdotool run, so that the press follows the move before a program can
  // react to the move.
  async moveAndClick({ x, y, button }) {
    await run('xdotool', [...await moveArgs(x, y), 'click', integer(button, 'button')]);
  },
  // `focus` (the default): Xvfb runs no window manager, so no X window may
  // have the keyboard focus and Wine would not see the key. Focus the window
  // under the pointer first, as a focus-follows-mouse window manager would.
  // Without it the key goes where the X focus is, as on a user's desktop.
  async key({ name, focus = true }) {
    keyName(name);
    await focusUnderPointer(focus);
    await run('xdotool', ['key', name]);
  },
  // A key held down or let go (X keysym names, as for `key`), for a modifier
  // held over other input; `focus` as for `key`.
  async keyDown({ name, focus = true }) {
    await focusUnderPointer(focus);
    await run('xdotool', ['keydown', keyName(name)]);
  },
  async keyUp({ name }) {
    await run('xdotool', ['keyup', keyName(name)]);
  },
  // The X window that has the keyboard focus: { window } (an X id; 0 or 1
  // for none or the root).
  async focusedWindow() {
    return { window: Number((await run('xdotool', ['getwindowfocus', '-f'])).trim()) };
  },
  // The X window under the pointer: { window }.
  async windowUnderPointer() {
    const location = await run('xdotool', ['getmouselocation', '--shell']);
    const window = /^WINDOW=(\d+)$/m.exec(location);
    return { window: window ? Number(window[1]) : 0 };
  },
  // Gives an X window the keyboard focus, as a window manager does for the
  // window a user clicks.
  async focusWindow({ window }) {
    await run('xdotool', ['windowfocus', '--sync', integer(window, 'window')]);
  },
  // Pointer input at moments of the wall clock (ms since the epoch, as
  // Date.now() and performance.timeOrigin + performance.now() count them on
  // either side of Wine), to the millisecond: steps [{ at, op: 'move', x, y }
  // | { at, op: 'down' | 'up', button }] in order of time. Resolves, once the
  // last has gone, to the moment each was sent. Steps are sent by
  // scripts/timed-input.py (XTest), started when the request comes: give the
  // first at least 150 ms ahead. With `watch` ({ points: [{ step, x, y,
  // color: 'rrggbb', tolerance }], timeout }), the screen at those points is
  // read between the steps too, and the answer is { sent, seen }: for each
  // point the first moment, from its step on, it showed its color (null
  // when it did not within `timeout` ms of the last step).
  async timedInput({ steps, watch }) {
    if (!Array.isArray(steps) || steps.length < 1 || steps.length > 64) throw new Error('steps: 1 to 64 entries');
    let last = -Infinity;
    const sent = steps.map((step) => {
      if (!step || typeof step.at !== 'number' || !Number.isFinite(step.at) || step.at < last) {
        throw new Error('each step has a moment "at", in order of time');
      }
      last = step.at;
      if (step.op === 'move') {
        const [x, y] = rootPoint(step.x, step.y);
        return { at: step.at, op: 'move', x: Number(x), y: Number(y) };
      }
      if (step.op === 'down' || step.op === 'up') return { at: step.at, op: step.op, button: Number(integer(step.button, 'button')) };
      throw new Error(`not a step: ${step.op}`);
    });
    const request = { steps: sent };
    if (watch !== undefined) {
      if (!watch || !Array.isArray(watch.points) || watch.points.length < 1 || watch.points.length > 4096) {
        throw new Error('watch: 1 to 4096 points');
      }
      const timeout = watch.timeout === undefined ? 1000 : watch.timeout;
      if (typeof timeout !== 'number' || !(timeout >= 0 && timeout <= 20000)) throw new Error('watch.timeout: 0 to 20000 ms');
      const points = watch.points.map((point) => {
        if (!point || !Number.isInteger(point.step) || point.step < 0 || point.step >= sent.length) {
          throw new Error('each watched point names one of the steps');
        }
        if (typeof point.color !== 'string' || !/^[0-9a-f]{6}$/i.test(point.color)) throw new Error('a watched point\'s color is rrggbb');
        const [x, y] = rootPoint(point.x, point.y);
        return { step: point.step, x: Number(x), y: Number(y), color: point.color, tolerance: Number(integer(point.tolerance ?? 0, 'tolerance')) };
      });
      request.watch = { points, timeout };
    }
    return new Promise((resolve, reject) => {
      const child = execFile('python3', [path.join(__dirname, 'timed-input.py')], { timeout: COMMAND_TIMEOUT_MS }, (error, stdout, stderr) => {
        if (error) reject(new Error(`timed-input.py: ${stderr.trim() || error.message}`));
        else resolve(JSON.parse(stdout));
      });
      child.stdin.end(JSON.stringify(request));
    });
  },
  // PNG, or binary PPM (P6) for a path ending in .ppm.
  async screenshot({ path: target }) {
    const file = linuxPath(target);
    const format = /\.ppm$/i.test(file) ? ['-depth', '8', `ppm:${file}`] : [`png:${file}`];
    await run('import', ['-window', 'root', '-display', process.env.DISPLAY || '', ...format]);
    return file;
  },
  // CPU time (user + system, ms) so far of the processes that make up a run
  // under Wine: the node.exe processes of this Wine prefix, its wineserver and
  // the X server of this display (Xvfb, or Xorg on several monitors). Processes that have ended are not counted,
  // so compare readings of processes that live through the interval.
  async cpuTimes() {
    return cpuTimesOfRun();
  },
  // A new layout of the monitors, on a server of several
  // (scripts/with-monitors.sh): each entry "WIDTHxHEIGHT+X+Y" in X root
  // coordinates or "off", output by output (scripts/monitor-layout.sh).
  async monitorLayout({ monitors }) {
    if (!process.env.DISPLAY_ORIGIN) throw new Error('monitorLayout needs a server of several monitors (WINE_MONITORS)');
    if (!Array.isArray(monitors) || monitors.length < 1 || monitors.length > 16 ||
        !monitors.every((m) => m === 'off' || /^\d+x\d+\+\d+\+\d+$/.test(m))) {
      throw new Error('monitors: 1 to 16 entries, each "WIDTHxHEIGHT+X+Y" or "off"');
    }
    const primary = await run(path.join(__dirname, 'monitor-layout.sh'), monitors);
    origin = parseOrigin(primary.trim());
  },
  // Where the X screen's top-left corner is in Windows coordinates: a
  // screenshot's pixel (0, 0) shows this point.
  async rootOrigin() {
    const origin = displayOrigin();
    return { x: -origin.x, y: -origin.y };
  },
  async screenSize() {
    const [width, height] = (await run('xdotool', ['getdisplaygeometry'])).trim().split(/\s+/).map(Number);
    return { width, height };
  },
};

function serve() {
  const server = net.createServer((socket) => {
    socket.setEncoding('utf8');
    let received = '';
    const answer = (reply) => socket.end(`${JSON.stringify(reply)}\n`);
    socket.on('data', async (chunk) => {
      received += chunk;
      const end = received.indexOf('\n');
      if (end < 0) return;
      socket.removeAllListeners('data');
      try {
        const request = JSON.parse(received.slice(0, end));
        const operation = Object.hasOwn(operations, request.op) ? operations[request.op] : null;
        if (!operation) throw new Error(`unknown operation: ${request.op}`);
        answer({ ok: true, result: await operation(request) });
      } catch (error) {
        answer({ ok: false, error: error.message });
      }
    });
    socket.on('error', () => {});
  });
  server.listen(Number(process.env.INPUT_BRIDGE_PORT || 0), '127.0.0.1', () => {
    process.stdout.write(`${server.address().port}\n`);
  });
  for (const signal of ['SIGTERM', 'SIGINT']) {
    process.on(signal, () => process.exit(0));
  }
}

if (require.main === module) serve();

module.exports = { operations };
