#!/usr/bin/env node
'use strict';
// Real input and screenshots on the Xvfb display, for tests running in the
// Windows node.exe under Wine (client: tests/wine/support/input.js).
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

const operations = {
  async mouseMove({ x, y }) {
    await run('xdotool', ['mousemove', '--sync', integer(x, 'x'), integer(y, 'y')]);
  },
  async click({ button }) {
    await run('xdotool', ['click', integer(button, 'button')]);
  },
  // One xdotool run, so that the press follows the move before a program can
  // react to the move.
  async moveAndClick({ x, y, button }) {
    await run('xdotool', ['mousemove', '--sync', integer(x, 'x'), integer(y, 'y'), 'click', integer(button, 'button')]);
  },
  async key({ name }) {
    if (typeof name !== 'string' || !/^[A-Za-z0-9_+]+$/.test(name)) {
      throw new Error(`not a key name: ${name}`);
    }
    // Xvfb runs no window manager, so no X window has the keyboard focus and
    // Wine would not see the key. Focus the window under the pointer first, as
    // a focus-follows-mouse window manager would.
    const location = await run('xdotool', ['getmouselocation', '--shell']);
    const window = /^WINDOW=(\d+)$/m.exec(location);
    if (window && Number(window[1]) !== 0) {
      await run('xdotool', ['windowfocus', '--sync', window[1]]);
    }
    await run('xdotool', ['key', name]);
  },
  // PNG, or binary PPM (P6) for a path ending in .ppm.
  async screenshot({ path: target }) {
    const file = linuxPath(target);
    const format = /\.ppm$/i.test(file) ? ['-depth', '8', `ppm:${file}`] : [`png:${file}`];
    await run('import', ['-window', 'root', '-display', process.env.DISPLAY || '', ...format]);
    return file;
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
