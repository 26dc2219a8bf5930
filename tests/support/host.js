'use strict';
// Other host executables for the Windows modules, for tests running in the
// Windows node.exe: a copy of node.exe under another name stands in for a
// desktop application that embeds Node and exports Node-API from its own .exe.
//
//   const host = await renamedHost();               // ...\RecorderApp.exe
//   const { status, stdout } = await runInHost(host, ['-e', 'console.log(1)']);
//   const out = await runScript(host, `require(${JSON.stringify(modulePath)})`);
//
// Pipes that node.exe creates for its own children work under Wine, so the
// child's output comes back through ordinary child_process pipes.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');

const DEFAULT_TIMEOUT_MS = 120000;

// Path of a copy of the running node.exe named `name`, made once in a shared
// temporary folder (copied under a temporary name, then renamed, so that test
// files running at the same time never see a partial copy).
async function renamedHost(name = 'RecorderApp.exe') {
  if (path.basename(name) !== name) throw new Error(`a file name is expected, got ${name}`);
  const source = process.execPath;
  const { size, mtimeMs } = await fs.promises.stat(source);
  const dir = path.join(os.tmpdir(), `renamed-node-hosts-${size}-${Math.trunc(mtimeMs)}`);
  const target = path.join(dir, name);
  try {
    if ((await fs.promises.stat(target)).size === size) return target;
  } catch (error) {
    if (error.code !== 'ENOENT') throw error;
  }
  await fs.promises.mkdir(dir, { recursive: true });
  const partial = `${target}.${process.pid}.partial`;
  await fs.promises.copyFile(source, partial);
  await fs.promises.rename(partial, target);
  return target;
}

// Runs `exe` with `args`; resolves to { status, signal, stdout, stderr } once
// it has exited (a non-zero status is not an error). Rejects if it cannot be
// started or runs longer than `timeout` ms (it is then killed).
function runInHost(exe, args = [], { env, cwd, input, timeout = DEFAULT_TIMEOUT_MS } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(exe, args, { env: { ...process.env, ...env }, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`${path.basename(exe)} ${args.join(' ')}: no exit after ${timeout} ms\n${stdout}${stderr}`));
    }, timeout);
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr });
    });
    child.stdin.end(input);
  });
}

// Runs JavaScript source in `exe` (as `node -e`); same result as runInHost.
function runScript(exe, source, options) {
  return runInHost(exe, ['-e', source], options);
}

module.exports = { renamedHost, runInHost, runScript };
