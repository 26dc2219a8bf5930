#!/usr/bin/env bash
# Everything: setup, both builds, the declarations (tsc), the native tests,
# the simulation tests (also under AddressSanitizer/UBSan, and the picker's
# under ThreadSanitizer), 30 s of fuzzing velquist's capture-source
# resolution, the npm packages as an application installs them, and the
# Windows build's tests under Wine.
# Every suite runs even when an earlier step failed; the exit status is
# non-zero if any step failed, and the output ends with the last runner's
# own summary.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh

failed=()
step() {
  local name="$1"
  shift
  echo
  echo "=== $name"
  "$@" || failed+=("$name")
}

suite_dir() {
  [ -d "$1" ] && [ -n "$(find "$1" -name '*.test.js' -print -quit)" ]
}

sim_tests() {
  if suite_dir tests/sim; then node --test --test-reporter=./tests/reporter.js tests/sim; else echo "no tests in tests/sim"; fi
}

asan_sim_tests() {
  if ! suite_dir tests/sim; then echo "no tests in tests/sim"; return; fi
  # node itself is not instrumented: the runtime must be loaded first, and
  # leak checks are off because node does not free everything at exit.
  LD_PRELOAD="$(gcc -print-file-name=libasan.so)" \
    ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}" \
    SIM_BUILD_DIR="$PWD/build/sim-asan" \
    node --test --test-reporter=./tests/reporter.js tests/sim
}

wine_tests() {
  if suite_dir tests/wine; then scripts/run-wine-tests.sh tests/wine; else echo "no tests in tests/wine"; fi
}

# The picker's screen, keyboard and preview tests again on a desktop at 150 %
# (a prefix of its own).
wine_dpi_tests() {
  WINE_DPI=144 scripts/run-wine-tests.sh tests/wine/picker/screen.test.js tests/wine/picker/keyboard.test.js \
    tests/wine/picker/preview.test.js
}

step "build: simulation" scripts/build-sim.sh
step "build: simulation with sanitizers" scripts/build-sim.sh --asan
step "build: simulation with ThreadSanitizer" scripts/build-sim.sh --tsan
step "build: Windows" scripts/build-win.sh
step "declarations (tsc --noEmit --strict)" node_modules/.bin/tsc --noEmit --strict -p tests/types
step "native tests (ctest)" ctest --test-dir build/sim --output-on-failure
step "native tests with sanitizers (ctest)" ctest --test-dir build/sim-asan --output-on-failure
step "simulation tests" sim_tests
step "simulation tests with sanitizers" asan_sim_tests
step "simulation tests with ThreadSanitizer (tests/tsan/suites.txt)" scripts/run-tsan-tests.sh
step "fuzzing capture-source resolution (30 s)" scripts/fuzz.sh 30

step "packages: packed, installed into an application, loaded by name (Linux, Wine)" node --test --test-reporter=./tests/reporter.js tests/packages

echo
if [ ${#failed[@]} -gt 0 ]; then
  printf 'test-all: failed so far: %s\n' "${failed[@]}"
fi
step "Windows tests under Wine" wine_tests
step "Windows picker screen and keyboard tests under Wine at 144 DPI" wine_dpi_tests
[ ${#failed[@]} -eq 0 ]
