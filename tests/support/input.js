'use strict';
// Real input on the Xvfb display for tests in the Windows node.exe under Wine:
//   await mouseMove(x, y); await click(1); await moveAndClick(x, y, 1); await key('Escape');
//   await screenshot('C:\\...\\shot.png'); const { width, height } = await screenSize();
// Points are Windows screen coordinates (see rootOrigin for screenshots).
//
// node.exe under Wine cannot start Linux programs, so every call goes to
// scripts/input-bridge.js, which scripts/wine-node.sh starts on the Linux
// side and whose port it passes in INPUT_BRIDGE_PORT; the bridge runs xdotool
// and imagemagick's import. In Linux node the same operations run in-process
// on $DISPLAY.

const net = require('node:net');
const { performance } = require('node:perf_hooks');
const path = require('node:path');

const REQUEST_TIMEOUT_MS = 60000;

function viaBridge(request) {
  const port = Number(process.env.INPUT_BRIDGE_PORT);
  if (!port) {
    return Promise.reject(new Error('INPUT_BRIDGE_PORT is not set: run through scripts/run-wine-tests.sh or scripts/wine-node.sh'));
  }
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    let reply = '';
    socket.setEncoding('utf8');
    socket.setTimeout(REQUEST_TIMEOUT_MS, () => socket.destroy(new Error(`input bridge: no answer to ${request.op}`)));
    socket.on('connect', () => socket.write(`${JSON.stringify(request)}\n`));
    socket.on('data', (chunk) => { reply += chunk; });
    socket.on('error', reject);
    socket.on('end', () => {
      try {
        const answer = JSON.parse(reply);
        if (answer.ok) resolve(answer.result);
        else reject(new Error(`input bridge: ${answer.error}`));
      } catch {
        reject(new Error(`input bridge: unreadable answer ${JSON.stringify(reply)} to ${request.op}`));
      }
    });
  });
}

// Linux node runs the bridge's operations in-process.
function local() {
  return require(path.join(__dirname, '..', '..', 'scripts', 'input-bridge.js')).operations;
}

function send(request) {
  return process.platform === 'win32' ? viaBridge(request) : local()[request.op](request);
}

function checkInteger(value, what) {
  if (!Number.isInteger(value)) throw new TypeError(`${what} must be an integer, got ${value}`);
}

// Moves the pointer to screen coordinates (x, y); resolves once it is there.
async function mouseMove(x, y) {
  checkInteger(x, 'x');
  checkInteger(y, 'y');
  await send({ op: 'mouseMove', x, y });
}

// Presses and releases a mouse button (1 left, 2 middle, 3 right).
async function click(button = 1) {
  checkInteger(button, 'button');
  await send({ op: 'click', button });
}

// Moves the pointer to (x, y) and at once presses and releases a button, before
// a program sees the move.
async function moveAndClick(x, y, button = 1) {
  checkInteger(x, 'x');
  checkInteger(y, 'y');
  checkInteger(button, 'button');
  await send({ op: 'moveAndClick', x, y, button });
}

// Presses and releases a key given by its X keysym name ("Escape", "a", "ctrl+c").
// The X window under the pointer gets the keyboard focus first (there is no
// window manager to give it), which Wine takes as activating that window.
// With { focus: false } the key goes where the X keyboard focus is, as on a
// user's desktop, where a key does not move the focus.
async function key(name, { focus = true } = {}) {
  await send({ op: 'key', name, focus });
}

// The X window under the pointer, and the one that has the keyboard focus:
// { window } (an X id).
function windowUnderPointer() {
  return send({ op: 'windowUnderPointer' });
}
function focusedWindow() {
  return send({ op: 'focusedWindow' });
}

// Gives an X window (an id from windowUnderPointer) the keyboard focus.
async function focusWindow(window) {
  checkInteger(window, 'window');
  await send({ op: 'focusWindow', window });
}

// Pointer input at moments of the wall clock, each to the millisecond:
// steps [{ at, op: 'move', x, y } | { at, op: 'down' | 'up', button }], `at`
// in ms since the epoch (epochNow()), in order, the first at least 150 ms
// ahead. Resolves once the last has gone to the moments each was sent.
// With `watch` ({ points: [{ step, x, y, color: 'rrggbb', tolerance }],
// timeout }: screen points), the screen is read there, pixel by pixel, between
// the steps, and it resolves to { sent, seen }: for each point the first
// moment (ms since the epoch) from its step on that it showed its color,
// or null if it did not within `timeout` ms (default 1000) of the last step.
function timedInput(steps, watch) {
  return send(watch === undefined ? { op: 'timedInput', steps } : { op: 'timedInput', steps, watch });
}

// Holds a key down (an X keysym name, "Alt_L") until keyUp(name); { focus }
// as for key().
async function keyDown(name, { focus = true } = {}) {
  await send({ op: 'keyDown', name, focus });
}
async function keyUp(name) {
  await send({ op: 'keyUp', name });
}

// Now in ms since the epoch, fractional, on the clock timedInput follows.
function epochNow() {
  return performance.timeOrigin + performance.now();
}

// Saves the whole screen as a PNG file; resolves to the path written.
async function screenshot(pngPath) {
  await send({ op: 'screenshot', path: path.resolve(pngPath) });
  return path.resolve(pngPath);
}

// The Windows screen point that a screenshot's top-left pixel shows: 0,0 on
// one monitor; on several, the X screen starts at the monitors' left and top.
function rootOrigin() {
  return send({ op: 'rootOrigin' });
}

// Sets the monitors of a run on several (WINE_MONITORS): one entry per
// output, "WIDTHxHEIGHT+X+Y" in X root coordinates or "off".
function monitorLayout(monitors) {
  return send({ op: 'monitorLayout', monitors });
}

// The size of the X screen in pixels: { width, height }.
function screenSize() {
  return send({ op: 'screenSize' });
}

// CPU time so far (ms) of this run's node.exe processes, its wineserver and
// its X server, read on the Linux side: { node, wineserver, xvfb, xorg,
// xserver (whichever of the two the run has), processes: { node,
// wineserver, xvfb, xorg } } (how many of each were found).
function cpuTimes() {
  return send({ op: 'cpuTimes' });
}

module.exports = {
  mouseMove, click, moveAndClick, key, keyDown, keyUp, windowUnderPointer, focusedWindow, focusWindow, timedInput, epochNow,
  screenshot, rootOrigin, monitorLayout, screenSize, cpuTimes,
};
