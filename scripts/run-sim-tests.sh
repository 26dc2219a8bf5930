#!/usr/bin/env bash
# Runs node:test files on the simulation build with the project's reporter
# (tests/reporter.js):
#   scripts/run-sim-tests.sh [--asan] [test files or folders]    # default tests/sim
# --asan: on the sanitizer build (build/sim-asan, scripts/build-sim.sh --asan)
# with AddressSanitizer's runtime loaded first, as node itself is not
# instrumented, and leak checks off, as node does not free everything at exit.
# Folders are expanded to their test files (scripts/test-files.sh). The
# number of files at once is fixed, SIM_TEST_CONCURRENCY (default 2), so that
# every machine runs the schedule that CI's 2-core machines run, whatever its
# core count (node's own default is one less than the cores). SIM_PRELOAD:
# libraries to preload into node (a sanitizer's runtime), ahead of LD_PRELOAD;
# only node gets them, not the programs of this script.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = --asan ]; then
  shift
  SIM_PRELOAD="$(gcc -print-file-name=libasan.so)"
  export SIM_PRELOAD SIM_BUILD_DIR="$repo/build/sim-asan"
  export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
fi
[ $# -gt 0 ] || set -- "$repo/tests/sim"
mapfile -t files < <("$repo/scripts/test-files.sh" "$@")
if [ ${#files[@]} -eq 0 ]; then
  echo "run-sim-tests: no test files in $*"
  exit 0
fi
[ -z "${SIM_PRELOAD:-}" ] || export LD_PRELOAD="$SIM_PRELOAD${LD_PRELOAD:+ $LD_PRELOAD}"
exec node --test --test-concurrency="${SIM_TEST_CONCURRENCY:-2}" --test-reporter="$repo/tests/reporter.js" "${files[@]}"
