'use strict';
// Client for build/win/test-helpers/windows-fixture.exe: real top-level
// windows in given states, owned by a process whose executable name the test
// chooses (the exe is copied under that name first).

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { FixtureProcess } = require('./fixture-process.js');
const { repoRoot, windowsModulePath, windowsHelperPath } = require('../modules.js');

const fixtureExe = process.env.WINDOWS_FIXTURE_EXE || windowsHelperPath('windows-fixture.exe');
const velquistPath = windowsModulePath('velquist');

const READY_TIMEOUT_MS = 60000;
const ANSWER_TIMEOUT_MS = 30000;

// A folder of its own for copies of executables; removed by the caller.
function scratchDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'window-info-'));
}

class WindowsFixture extends FixtureProcess {
  constructor(child, exePath) {
    super(child, 'windows-fixture');
    this.exePath = exePath;
    this.pid = 0;
    this.handles = [];
  }

  // windows: [{ state: 'normal'|'maximized'|'minimized'|'hidden', left, top, width, height,
  //             options: ['tool', 'appwindow', 'untitled'], title }]
  // exeName: the file name the fixture runs under (copied into `dir`).
  static async start(windows, { dir, exeName = 'windows-fixture.exe' }) {
    const exePath = path.join(dir, exeName);
    fs.copyFileSync(fixtureExe, exePath);
    const args = windows.map((w) => {
      let arg = `${w.state},${w.left},${w.top},${w.width},${w.height}`;
      if (w.options || w.title !== undefined) arg += `,${w.options?.length ? w.options.join('+') : '-'}`;
      if (w.title !== undefined) arg += `,${Buffer.from(w.title, 'utf8').toString('hex')}`;
      return arg;
    });
    const child = spawn(exePath, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const fixture = new WindowsFixture(child, exePath);
    try {
      await fixture.withTimeout(fixture.readHeader(), READY_TIMEOUT_MS, 'the fixture to get ready');
    } catch (error) {
      child.kill();
      throw error;
    }
    return fixture;
  }

  async readHeader() {
    for (;;) {
      const line = await this.nextLine();
      const [word, a, b] = line.split(' ');
      if (word === 'ready') return;
      if (word === 'pid') this.pid = Number(a);
      else if (word === 'window') this.handles[Number(a)] = b;
      else throw new Error(`windows-fixture: ${line} ${this.stderr}`);
    }
  }

  query(line) {
    return this.withTimeout(this.request(line), ANSWER_TIMEOUT_MS, `an answer to "${line}"`);
  }

  // What the platform tells the owning process about window `index`.
  async platformView(index) {
    const parts = (await this.query(`rect ${index}`)).split(' ');
    if (parts[0] !== 'rect') throw new Error(`windows-fixture: ${parts.join(' ')}`);
    const [left, top, right, bottom, zoomed, iconic, visible] = parts.slice(2).map(Number);
    return { left, top, right, bottom, zoomed, iconic, visible };
  }

  // Everything the owning process reads about window `index` itself (in
  // physical pixels): rectangles as { left, top, right, bottom }, null where
  // the platform call failed.
  async geometry(index) {
    const [word, , ...fields] = (await this.query(`geometry ${index}`)).split(' ');
    if (word !== 'geometry') throw new Error(`windows-fixture: ${word} ${fields.join(' ')}`);
    const values = Object.fromEntries(fields.map((field) => field.split('=')));
    const rect = (text) => {
      if (text === undefined || text === 'none') return null;
      const [left, top, right, bottom] = text.split(',').map(Number);
      return { left, top, right, bottom };
    };
    const text = (hex) => (hex === '-' ? '' : Buffer.from(hex, 'hex').toString('utf8'));
    return {
      rect: rect(values.rect),
      frame: rect(values.frame),
      cloaked: values.cloaked === 'none' ? null : Number(values.cloaked),
      placement: rect(values.placement),
      zoomed: values.zoomed === '1',
      iconic: values.iconic === '1',
      visible: values.visible === '1',
      exStyle: Number(values.exstyle),
      monitor: rect(values.monitor),
      work: rect(values.work),
      dpi: values.dpi === undefined ? null : Number(values.dpi),
      primary: values.primary === '1',
      // The monitor's device name (szDevice) as the owner reads it.
      device: values.device === undefined ? null : text(values.device),
      className: text(values.class),
      title: text(values.title),
    };
  }

  // Runs `call` between two readings of the windows `indexes` by their owner
  // until both readings agree, and resolves to { result, geometry }: Wine
  // (without a window manager) may still be moving a window it has just
  // shown or maximized, so what the module read is compared with an owner's
  // reading taken while nothing changed.
  async stable(indexes, call, attempts = 50) {
    const read = async () => { const all = []; for (const i of indexes) all.push(await this.geometry(i)); return all; };
    for (let attempt = 0; attempt < attempts; attempt++) {
      const before = await read();
      const result = await call();
      const after = await read();
      if (JSON.stringify(before) === JSON.stringify(after)) return { result, geometry: after };
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error('windows-fixture: the windows kept changing');
  }

  // Brings window `index` to the front; resolves to the foreground window's handle as the fixture sees it.
  async front(index) {
    const [word, , handle] = (await this.query(`front ${index}`)).split(' ');
    if (word !== 'front') throw new Error(`windows-fixture: ${word}`);
    return Number(handle);
  }

  // The windows' thread stops pumping messages for `ms`. Resolves once it has
  // begun to; `woke` resolves to the Unix time in ms at which it went on.
  async hang(ms) {
    const line = await this.query(`hang ${ms}`);
    if (line !== 'hanging') throw new Error(`windows-fixture: ${line}`);
    const woke = this.withTimeout(this.nextLine(), ms + ANSWER_TIMEOUT_MS, 'the fixture to wake').then((next) => {
      const [word, at] = next.split(' ');
      if (word !== 'woke') throw new Error(`windows-fixture: ${next}`);
      return Number(at);
    });
    return { woke };
  }

  // Makes and closes `count` titled windows one after another; resolves when done.
  async churn(count) {
    this.child.stdin.write(`churn ${count}\n`);
    const line = await this.withTimeout(this.nextLine(), READY_TIMEOUT_MS + count * 1000, 'the churn to end');
    if (line !== `churned ${count}`) throw new Error(`windows-fixture: ${line}`);
  }

  // Changes of the fixture's own windows; each resolves to the time of the
  // call in µs since 1970 (the clock of performance.timeOrigin + now()).
  async change(line, answer) {
    const [word, index, at] = (await this.query(line)).split(' ');
    if (`${word} ${index}` !== answer) throw new Error(`windows-fixture: ${word} ${index} ${at}`);
    return Number(at);
  }

  place(index, { left, top, width, height }) {
    return this.change(`place ${index} ${left} ${top} ${width} ${height}`, `placed ${index}`);
  }

  // 'minimize', 'maximize', 'restore', 'hide' or 'show' (without activating).
  setState(index, command) {
    return this.change(`state ${index} ${command}`, `state ${index}`);
  }

  setTitle(index, title) {
    const hex = title === '' ? '-' : Buffer.from(title, 'utf8').toString('hex');
    return this.change(`title ${index} ${hex}`, `titled ${index}`);
  }

  // Moves window `index` by dx, dy `steps` times, one step per `periodMs` (0:
  // as fast as it can); resolves to the time of each move. The command is
  // sent at once, so a caller may block its thread while the fixture moves.
  drag(index, { steps, dx, dy, periodMs }) {
    const line = `drag ${index} ${steps} ${dx} ${dy} ${periodMs}`;
    this.child.stdin.write(`${line}\n`);
    return this.withTimeout(this.nextLine(), ANSWER_TIMEOUT_MS + steps * periodMs, `an answer to "${line}"`)
      .then((answer) => {
        const [word, at, times] = answer.split(' ');
        if (`${word} ${at}` !== `dragged ${index}`) throw new Error(`windows-fixture: ${answer}`);
        return times.split(',').map(Number);
      });
  }

  // { buttons, wheels, keys, activations }: the mouse-button messages (client
  // and non-client), wheel messages, key-downs and activations by a click
  // that the fixture's windows have had.
  async input() {
    const [word, ...counts] = (await this.query('input')).split(' ');
    if (word !== 'input' || counts.length !== 4) throw new Error(`windows-fixture: ${word} ${counts.join(' ')}`);
    const [buttons, wheels, keys, activations] = counts.map(Number);
    return { buttons, wheels, keys, activations };
  }

  async destroy(index) {
    const line = await this.query(`destroy ${index}`);
    if (line !== `destroyed ${index}`) throw new Error(`windows-fixture: ${line}`);
  }

  close() {
    return super.close(15000);
  }
}

// For a node:test suite: starts the fixture's `windows` (exeName as for
// WindowsFixture.start) in a scratch folder before the suite and closes it
// after. With `read(fixture)`, calls it once the windows hold still
// (WindowsFixture.stable). Returns { fixture, records (what read gave),
// geometry (the owner's reading) }, filled in by the suite's `before`.
function useWindowsFixture(windows, { exeName, read } = {}) {
  const { before, after } = require('node:test');
  const seen = { fixture: null, records: null, geometry: null };
  let dir;
  before(async () => {
    dir = scratchDir();
    seen.fixture = await WindowsFixture.start(windows, { dir, exeName });
    if (read) ({ result: seen.records, geometry: seen.geometry } = await seen.fixture.stable([...windows.keys()], () => read(seen.fixture)));
  });
  after(async () => {
    if (seen.fixture) await seen.fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });
  return seen;
}

module.exports = { WindowsFixture, scratchDir, useWindowsFixture, velquistPath, repoRoot };
