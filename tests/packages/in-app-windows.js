'use strict';
// Run by packages.test.js in the Windows node.exe under Wine
// (scripts/wine-node.sh --test): the application folder PACKAGE_APP_DIR, into
// which npm installed the packed velquist and tintaro, runs its scripts
// (app/) in node.exe and in a renamed copy of it; they load the packages by
// name.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const input = require('../support/input.js');
const { renamedHost, runInHost } = require('../support/host.js');
const { WindowsFixture, scratchDir } = require('../support/windows-fixture.js');
const { ColorFixture } = require('../support/color-fixture.js');
const { waitFor, sleep, withTimeout } = require('../support/waits.js');
const { moveTo, maskUnder } = require('../support/picking.js');

// The folder's Linux path as the Windows node.exe reaches it (drive Z: is /).
function windowsPath(linuxPath) {
  if (!linuxPath) throw new Error('PACKAGE_APP_DIR is not set; run node --test tests/packages');
  return /^[A-Za-z]:/.test(linuxPath) ? linuxPath : `Z:${linuxPath.replace(/\//g, '\\')}`;
}
const appDir = windowsPath(process.env.PACKAGE_APP_DIR);

const HOSTS = ['node.exe', 'RecorderApp.exe'];
const hostPath = (name) => (name === 'node.exe' ? process.execPath : renamedHost(name));

// The "result <JSON>" line of an application script's output.
function resultOf({ stdout, stderr }) {
  const line = stdout.split(/\r?\n/).find((l) => l.startsWith('result '));
  assert.ok(line, `no result line:\n${stdout}\n${stderr}`);
  return JSON.parse(line.slice('result '.length));
}

describe('velquist, installed in an application', () => {
  let dir;
  let fixture;
  before(async () => {
    assert.ok(fs.existsSync(path.join(appDir, 'node_modules', 'velquist', 'package.json')), `velquist is not installed in ${appDir}`);
    dir = scratchDir();
    fixture = await WindowsFixture.start([{ state: 'normal', left: 60, top: 70, width: 220, height: 110 }],
      { dir, exeName: 'ScreenApp.exe' });
  });
  after(async () => {
    if (fixture) await fixture.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  for (const hostName of HOSTS) {
    for (const script of ['window-info.js', 'window-info.mjs']) {
      it(`require('velquist') reports the fixture window (${script} in ${hostName})`, async () => {
        const ids = [`window:${fixture.handles[0]}:0`, 'not-a-source-id', 'window:0:1'];
        const run = await runInHost(await hostPath(hostName), [path.join(appDir, script), ...ids], { cwd: appDir });
        assert.equal(run.status, 0, run.stderr);
        const result = resultOf(run);
        assert.equal(path.basename(result.host), hostName);
        assert.deepEqual([...result.exports].sort(), ['enumerateMaximizeWindows', 'getForegroundWindow', 'getWindowInfo',
          'getWindowInfoLists', 'getWindows', 'listMonitors', 'listWindows', 'watchForeground', 'watchWindows']);
        const view = await fixture.platformView(0);
        const f = (n) => n.toFixed(6);
        assert.deepEqual(result.records, [
          {
            window_name: '', id: '1', pos_x: f(view.left), pos_y: f(view.top),
            width: f(view.right - view.left), height: f(view.bottom - view.top),
            owner_name: 'ScreenApp.exe', owner_pid: String(fixture.pid), type: '0', chrome_source_id: ids[0],
            is_maximize: '0', is_minimize: '0', is_visible: '1',
          },
          {
            window_name: '', id: '1', pos_x: '0.000000', pos_y: '0.000000', width: '0.000000', height: '0.000000',
            owner_name: 'unknown', owner_pid: '0', type: '0', chrome_source_id: ids[2],
            is_maximize: '0', is_minimize: '0', is_visible: '0',
          },
        ]);
        assert.deepEqual(result.native, [...result.records].reverse(), 'the native function: the last id first');
        const [details, notAnId, noWindow] = result.details;
        assert.deepEqual([details.sourceId, details.owner, details.bounds, notAnId, noWindow],
          [ids[0], { pid: fixture.pid, name: 'ScreenApp.exe' },
            { x: view.left, y: view.top, width: view.right - view.left, height: view.bottom - view.top }, null, null]);
      });
    }
  }
});

describe('tintaro, installed in an application', () => {
  const WINDOWS = [{ left: 300, top: 200, width: 240, height: 160, color: '2a7f3c' }];
  let fixture;
  before(async () => {
    assert.ok(fs.existsSync(path.join(appDir, 'node_modules', 'tintaro', 'package.json')), `tintaro is not installed in ${appDir}`);
    fixture = await ColorFixture.start(WINDOWS);
  });
  after(async () => {
    if (fixture) await fixture.close();
  });

  // Runs app/pick.js in the host and ends its pick with `end` once the pick
  // has reported its first mouse-move color and the mask is up.
  async function pickInApp(hostName, end) {
    const { x, y } = fixture.windows[0].centre;
    await moveTo(input, fixture, x, y);
    const child = spawn(await hostPath(hostName), [path.join(appDir, 'pick.js')], { cwd: appDir, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => child.once('close', resolve));
    try {
      await waitFor(() => stderr.includes('moving'), { timeout: 60000, what: `the first mouse-move color: ${stderr}` });
      await maskUnder(fixture, x, y);
      // A few ticks with the mask up: the last sample is what the screen shows.
      await sleep(500);
      const shown = (await fixture.at(x, y)).color;
      await end();
      const status = await withTimeout(exited, 60000, 'the application to exit');
      assert.equal(status, 0, `${stdout}\n${stderr}`);
      return { result: resultOf({ stdout, stderr }), shown };
    } finally {
      if (child.exitCode === null) child.kill();
    }
  }

  for (const hostName of HOSTS) {
    it(`require('tintaro') runs a pick: pickColor resolves with the clicked color (${hostName})`, async () => {
      const { result, shown } = await pickInApp(hostName, () => input.click(1));
      assert.equal(path.basename(result.host), hostName);
      assert.equal(result.firstMove, WINDOWS[0].color, 'onMove got the window\'s color first');
      assert.equal(result.busy, 'ERR_TINTARO_BUSY', 'a second pick was refused');
      assert.equal(result.color, shown);
    });
  }

  it('pickColor resolves with null after Escape (node.exe)', async () => {
    const { result } = await pickInApp('node.exe', () => input.key('Escape'));
    assert.equal(result.color, null);
    assert.equal(result.busy, 'ERR_TINTARO_BUSY');
  });
});

describe('a package whose own binary is missing', () => {
  it('does not load another module\'s binary from prebuilds/ beside the executable', async () => {
    const dir = scratchDir();
    try {
      // velquist without its binary, in a host that has tintaro's beside it,
      // where node-gyp-build looks next.
      const app = path.join(dir, 'app');
      fs.cpSync(path.join(appDir, 'node_modules'), path.join(app, 'node_modules'), { recursive: true });
      fs.rmSync(path.join(app, 'node_modules', 'velquist', 'prebuilds'), { recursive: true });
      const nearby = path.join(dir, 'host', 'prebuilds', 'win32-x64');
      fs.mkdirSync(nearby, { recursive: true });
      fs.copyFileSync(path.join(app, 'node_modules', 'tintaro', 'prebuilds', 'win32-x64', 'tintaro.node'), path.join(nearby, 'tintaro.node'));
      const host = path.join(dir, 'host', 'RecorderApp.exe');
      fs.copyFileSync(process.execPath, host);
      const run = await runInHost(host, ['-e',
        "try { require('velquist'); console.log('loaded'); } catch (e) { console.log(e.message); }"], { cwd: app });
      assert.equal(run.status, 0, run.stderr);
      assert.match(run.stdout, /^velquist: the binary found, .*\\prebuilds\\win32-x64\\tintaro\.node, is not velquist\.node/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
