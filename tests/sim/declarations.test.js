'use strict';
// The packages' declarations (index.d.ts) against the modules themselves, read
// with the TypeScript compiler: the record keys in their order, the event
// keys, the option names and types, and the exported names.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const ts = require('typescript');

const { packageDir, simModule, simPackage } = require('../modules.js');
const { waitFor } = require('../support/waits.js');
const { startCovering, completion, MASK_CLASS } = require('./picker/support.js');

// The declarations of a package, as the compiler sees them.
function declarations(name) {
  const file = path.join(packageDir(name), 'index.d.ts');
  const program = ts.createProgram([file], { strict: true, noEmit: true, types: [] });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file);
  const moduleSymbol = checker.getSymbolAtLocation(source);
  const exported = checker.getExportsOfModule(moduleSymbol);
  const type = (interfaceName) => checker.getDeclaredTypeOfSymbol(exported.find((s) => s.name === interfaceName));
  return {
    functions: exported.filter((s) => s.flags & ts.SymbolFlags.Function).map((s) => s.name),
    // Property names in declaration order, inherited ones included.
    keys: (interfaceName) => checker.getPropertiesOfType(type(interfaceName)).map((p) => p.name),
    propertyType: (interfaceName, key) => checker.typeToString(checker.getNonNullableType(
      checker.getTypeOfSymbol(checker.getPropertyOfType(type(interfaceName), key)))),
  };
}

describe('velquist\'s declarations', () => {
  const declared = declarations('velquist');
  const sim = simModule('win32sim');

  it('name the thirteen keys of a record in the order the module sets them', () => {
    sim.reset();
    sim.setProcess({ pid: 100, imagePath: '\\Device\\HarddiskVolume3\\a.exe' });
    const handle = sim.createWindow({ pid: 100 });
    const [record] = simPackage('velquist').getWindowInfo([`window:${handle}:0`]);
    assert.deepEqual(declared.keys('WindowInfo'), Object.keys(record));
    assert.equal(declared.keys('WindowInfo').length, 13);
  });

  it('declare the functions the package exports', () => {
    assert.deepEqual(declared.functions.sort(), Object.keys(simPackage('velquist')).sort());
  });

  it('name the keys of a window\'s details, its rectangles and its monitor in the order the module sets them', () => {
    sim.reset();
    sim.setProcess({ pid: 100, imagePath: '\\Device\\HarddiskVolume3\\a.exe' });
    const handle = sim.createWindow({ pid: 100, title: 'a' });
    const [record] = simPackage('velquist').getWindows([`window:${handle}:0`]);
    assert.deepEqual(declared.keys('WindowDetails'), Object.keys(record));
    assert.deepEqual(declared.keys('Rect'), Object.keys(record.frame));
    assert.deepEqual(declared.keys('Monitor'), Object.keys(record.monitor));
    assert.deepEqual(declared.keys('Monitor'), Object.keys(simPackage('velquist').listMonitors()[0]));
    const types = Object.fromEntries(declared.keys('WindowDetails').map((key) => [key, declared.propertyType('WindowDetails', key)]));
    assert.deepEqual(types, {
      sourceId: 'string', handle: 'number', title: 'string', className: 'string', bounds: 'Rect', frame: 'Rect',
      restored: 'Rect', maximized: 'boolean', minimized: 'boolean', visible: 'boolean', cloaked: 'boolean',
      monitor: 'Monitor', owner: '{ pid: number; name: string; }',
    });
    for (const [key, type] of Object.entries(types)) {
      if (['string', 'number', 'boolean'].includes(type)) assert.equal(typeof record[key], type, key);
    }
  });
});

describe('tintaro\'s declarations', () => {
  const declared = declarations('tintaro');
  const sim = simModule('win32sim');
  const tintaro = simModule('tintaro');
  let pick;

  before(() => sim.reset());
  after(async () => {
    if (pick && !pick.finished) {
      const mask = sim.waitForWindow(MASK_CLASS, { timeoutMs: 1000 });
      if (mask) {
        sim.setActiveWindow(mask);
        sim.key('Escape');
      }
      await completion(pick);
    }
  });

  it('name the keys of the event object the listener receives', async () => {
    pick = await startCovering(sim, tintaro, {});
    sim.mouseUp('left');
    await completion(pick);
    assert.equal(pick.events.length, 1);
    assert.deepEqual(declared.keys('PickerEvent'), Object.keys(pick.events[0]));
  });

  it('name only options the module reads, each with the type it takes', () => {
    const keys = declared.keys('PickerOptions');
    assert.deepEqual([...keys].sort(), ['keyboard', 'magnifier', 'onMouseMoveEnabled', 'previewSize', 'showPreview', 'showText']);
    assert.deepEqual(declared.keys('PickOptions').sort(), ['keyboard', 'magnifier', 'previewSize', 'showPreview', 'showText']);
    // The signal is the JavaScript layer's alone.
    assert.deepEqual(declared.keys('PickColorOptions').sort(), ['keyboard', 'magnifier', 'previewSize', 'showPreview', 'showText', 'signal']);
    for (const key of keys) {
      const type = declared.propertyType('PickerOptions', key);
      const wrong = { boolean: 1, number: '1' }[type];
      assert.ok(wrong !== undefined, `${key}: ${type}`);
      // The module checks the type of each option it reads, and starts nothing.
      assert.throws(() => tintaro.startTintaro(() => {}, () => {}, { [key]: wrong }), TypeError, key);
    }
  });

  it('declare the functions the package exports', () => {
    assert.deepEqual(declared.functions.sort(), Object.keys(simPackage('tintaro')).sort());
  });

  it('name the keys of a region selection, its window, monitor and rectangles in the order the module sets them', async () => {
    sim.reset();
    sim.setProcess({ pid: 4321, imagePath: '\\Device\\X\\other.exe' });
    sim.createWindow({ pid: 4321, title: 'Other', rect: { left: 100, top: 100, right: 300, bottom: 300 } });
    sim.mouseMove({ x: 200, y: 200 });
    let selection;
    let done = false;
    assert.ok(tintaro.startRegionPick((s) => { selection = s; }, () => { done = true; }, {}));
    sim.waitForWindow('tintaro_region_overlay_cls', { timeoutMs: 10000 });
    sim.waitIdle(10000);
    sim.click('left');
    await waitFor(() => done, { what: 'the region pick', timeout: 10000, interval: 2 });
    assert.deepEqual(declared.keys('RegionSelection'), Object.keys(selection));
    assert.deepEqual(declared.keys('RegionWindow'), Object.keys(selection.window));
    assert.deepEqual(declared.keys('RegionMonitor'), Object.keys(selection.monitor));
    assert.deepEqual(declared.keys('RegionRect'), Object.keys(selection.bounds));
    assert.deepEqual(Object.keys(selection.window.owner), ['pid', 'name']);
  });

  it('name the region pick\'s options: those the module reads and the layer\'s signal', () => {
    assert.deepEqual(declared.keys('RegionPickOptions').sort(), ['aspectRatio', 'exclude', 'keyboard', 'signal', 'snap']);
    for (const [key, wrong] of [['aspectRatio', '1'], ['exclude', 'x'], ['keyboard', 1], ['snap', '1']]) {
      assert.throws(() => tintaro.startRegionPick(() => {}, () => {}, { [key]: wrong }), TypeError, key);
    }
  });
});
