'use strict';
// The node:test reporter of this project's suites:
//   node --test --test-reporter=./tests/reporter.js tests/sim
// It is node's built-in TAP reporter (so the report still ends with
// "# pass N" / "# fail N"), without the picker's progress lines in what test files print. tintaro
// writes a line to standard output for every call and pick, thousands per
// run; a test that checks them runs the module in a child process and reads
// the child's output, so in a test file's own output they are noise. Every
// other line a test file prints is kept.

const { tap } = require('node:test/reporters');

// The lines tintaro writes: "StartTintaro ..." from the script thread,
// "Tintaro::Execute ..." from its worker.
const PROGRESS_LINE = /^(StartTintaro|Tintaro::Execute)( |$)/;

// Output arrives in chunks that may end inside a line, between other events of
// the file: lines are rejoined per file before they are judged, and text
// without a line end waits for the file's next chunk, or goes out as it is
// before the run's own plan and summary (the events of no file).
async function* withoutProgressLines(source) {
  const partial = new Map();
  const kept = (file, text) => {
    const message = text.split(/(?<=\n)/)
      .filter((line) => !PROGRESS_LINE.test(line.replace(/\r?\n$/, ''))).join('');
    return message === '' ? [] : [{ type: 'test:stdout', data: { file, message } }];
  };
  const flush = () => {
    const events = [...partial].flatMap(([file, text]) => kept(file, text));
    partial.clear();
    return events;
  };
  for await (const event of source) {
    const file = event.data?.file;
    if (event.type !== 'test:stdout') {
      if (file === undefined) yield* flush();
      yield event;
      continue;
    }
    const text = (partial.get(file) ?? '') + event.data.message;
    const end = text.lastIndexOf('\n') + 1;
    if (end < text.length) partial.set(file, text.slice(end));
    else partial.delete(file);
    yield* kept(file, text.slice(0, end));
  }
  yield* flush();
}

module.exports = async function* report(source) {
  yield* tap(withoutProgressLines(source));
};
