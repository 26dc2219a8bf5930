#!/usr/bin/env bash
# Prints the test files that node's test runner would find, one a line:
#   scripts/test-files.sh <files or folders>...
# A folder stands for the files under it whose names node takes for tests
# (test.js, test-*.js, *.test.js, *-test.js, *_test.js; also .cjs and .mjs),
# outside node_modules, in a stable order; a file is printed as given.
# Node 22 and later take a folder on the command line for a file, so the
# scripts always pass the files themselves.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <files or folders>..." >&2; exit 2; }
for arg in "$@"; do
  if [ -d "$arg" ]; then
    find "${arg%/}" -name node_modules -prune -o -type f \
      \( -name 'test.js' -o -name 'test.cjs' -o -name 'test.mjs' \
         -o -name 'test-*.js' -o -name 'test-*.cjs' -o -name 'test-*.mjs' \
         -o -regex '.*[._-]test\.[cm]?js' \) -print | LC_ALL=C sort
  elif [ -f "$arg" ]; then
    echo "$arg"
  else
    echo "test-files: no such file or folder: $arg" >&2
    exit 1
  fi
done
