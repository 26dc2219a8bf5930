'use strict';
// A fixture program spoken to line by line: requests on its stdin, one answer
// line each on its stdout. Pipes created by node.exe itself work under Wine.

const readline = require('node:readline');

class FixtureProcess {
  constructor(child, name) {
    this.child = child;
    this.name = name;
    this.lines = [];
    this.waiters = [];
    this.stderr = '';
    this.exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (d) => { this.stderr += d; });
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const waiter = this.waiters.shift();
      if (waiter) waiter(line);
      else this.lines.push(line);
    });
  }

  nextLine() {
    if (this.lines.length) return Promise.resolve(this.lines.shift());
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  // Rejects when `ms` pass or the fixture exits first.
  withTimeout(promise, ms, what) {
    let timer;
    const failed = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms);
      this.exited.then((code) => reject(new Error(`${this.name} exited with ${code}: ${this.stderr}`)));
    });
    return Promise.race([promise, failed]).finally(() => clearTimeout(timer));
  }

  request(line) {
    this.child.stdin.write(`${line}\n`);
    return this.nextLine();
  }

  // Closing stdin asks the fixture to exit; it is killed if it has not after `killAfterMs`.
  async close(killAfterMs) {
    if (this.child.exitCode === null) this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill(), killAfterMs);
    const code = await this.exited;
    clearTimeout(timer);
    return code;
  }
}

module.exports = { FixtureProcess };
