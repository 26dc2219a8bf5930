#!/usr/bin/env bash
# Runs node:test files with the Windows node.exe under Wine (see wine-node.sh):
#   scripts/run-wine-tests.sh tests/wine [more files or folders]
# Test files run one at a time: they share the desktop, the pointer and the
# keyboard focus. The report leaves out the picker's progress lines
# (tests/reporter.js).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <test files or folders>..." >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/wine-node.sh" --test --test-concurrency=1 --test-reporter="$here/../tests/reporter.js" "$@"
