'use strict';
// Client for build/win/test-helpers/windows-fixture.exe: real top-level
// windows in given states, owned by a process whose executable name the test
// chooses (the exe is copied under that name first).

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { FixtureProcess } = require('../../support/fixture-process.js');
const { repoRoot, windowsModulePath, windowsHelperPath } = require('../../../modules.js');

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

  // windows: [{ state: 'normal'|'maximized'|'minimized'|'hidden', left, top, width, height }]
  // exeName: the file name the fixture runs under (copied into `dir`).
  static async start(windows, { dir, exeName = 'windows-fixture.exe' }) {
    const exePath = path.join(dir, exeName);
    fs.copyFileSync(fixtureExe, exePath);
    const args = windows.map((w) => `${w.state},${w.left},${w.top},${w.width},${w.height}`);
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

  async destroy(index) {
    const line = await this.query(`destroy ${index}`);
    if (line !== `destroyed ${index}`) throw new Error(`windows-fixture: ${line}`);
  }

  close() {
    return super.close(15000);
  }
}

module.exports = { WindowsFixture, scratchDir, velquistPath, repoRoot };
