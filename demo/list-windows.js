'use strict';
// Demo, run by the Windows node.exe under Wine (scripts/demo.sh): opens real
// windows in each state, owned by "RecorderDemo.exe", and prints what
// getWindowInfoLists reports for their capture-source ids.

const fs = require('node:fs');
const path = require('node:path');

const repoRoot = path.resolve(__dirname, '..');
const { WindowsFixture, scratchDir } = require(path.join(repoRoot, 'tests', 'support', 'windows-fixture.js'));

const { windowsModule } = require(path.join(repoRoot, 'tests', 'modules.js'));

const WINDOWS = [
  { state: 'normal', left: 120, top: 90, width: 400, height: 300 },
  { state: 'maximized', left: 200, top: 200, width: 300, height: 200 },
  { state: 'minimized', left: 300, top: 150, width: 320, height: 240 },
  { state: 'hidden', left: -8, top: -8, width: 640, height: 480 },
];

async function main() {
  const systemRecord = windowsModule('velquist');
  const dir = scratchDir();
  const fixture = await WindowsFixture.start(WINDOWS, { dir, exeName: 'RecorderDemo.exe' });
  try {
    const ids = fixture.handles.map((handle) => `window:${handle}:0`);
    ids.push('window:0:0', 'not-a-source-id');
    console.log(`getWindowInfoLists(${JSON.stringify(JSON.stringify(ids))})`);
    const records = systemRecord.getWindowInfoLists(JSON.stringify(ids));
    console.table(records, ['chrome_source_id', 'owner_name', 'owner_pid', 'pos_x', 'pos_y', 'width', 'height',
      'is_maximize', 'is_minimize', 'is_visible']);
    console.log(`fixture process id: ${fixture.pid}`);
  } finally {
    await fixture.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
