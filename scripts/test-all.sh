#!/usr/bin/env bash
# Everything: setup, both builds, the declarations (tsc), the native tests,
# the simulation tests (also under AddressSanitizer/UBSan, and the picker's
# under ThreadSanitizer), 30 s of fuzzing velquist's capture-source
# resolution, the npm packages as an application installs them, and the
# Windows build's tests under Wine on both beds:
#   Wine 8 + node.exe 20 and Wine 10 + node.exe 24: every Wine suite (window
#     info, picker, hosts, harness, smoke), the packages (the README
#     examples and the reproducible build on the first bed only, as they do
#     not depend on it), and at 144 DPI the tests that depend on scale
#     (scaled_suites);
#   Wine 10 + node.exe 26 and 22, Wine 8 + node.exe 18.0.0 (the packages'
#     stated minimum): the smoke suite (tests/wine/smoke).
# Each step's banner carries the time it starts; a table of the steps' times
# ends the output. Every suite runs even when an earlier step failed; the
# exit status is non-zero if any step failed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

failed=()
times=()
step() {
  local name="$1"
  shift
  local start=$SECONDS
  echo
  echo "=== $(date -u +%H:%M:%S) $name"
  "$@" || failed+=("$name")
  times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
}

# The simulation tests on the sanitizer build: node itself is not
# instrumented, so the runtime must be loaded first, and leak checks are off
# because node does not free everything at exit.
asan_sim_tests() {
  SIM_PRELOAD="$(gcc -print-file-name=libasan.so)" \
    ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}" \
    SIM_BUILD_DIR="$PWD/build/sim-asan" \
    scripts/run-sim-tests.sh tests/sim
}

# The package tests (tests/packages, or the files or folders given).
packages_tests() {
  local files
  mapfile -t files < <(scripts/test-files.sh "${@:-tests/packages}")
  node --test --test-reporter=./tests/reporter.js "${files[@]}"
}

# What depends on the desktop's scale, run again at 144 DPI on each bed.
scaled_suites=(tests/wine/picker/screen.test.js tests/wine/picker/keyboard.test.js tests/wine/picker/preview.test.js
  tests/wine/window-info/dpi.test.js)

# On one bed (WINE_BED) with one node.exe (NODE_WIN_VERSION): <what> <bed> <version> [DPI]
on_bed() {
  local what="$1" bed="$2" version="$3" dpi="${4:-96}"
  case "$what" in
    wine) WINE_BED=$bed NODE_WIN_VERSION=$version WINE_DPI=$dpi scripts/run-wine-tests.sh tests/wine ;;
    scaled) WINE_BED=$bed NODE_WIN_VERSION=$version WINE_DPI=$dpi scripts/run-wine-tests.sh "${scaled_suites[@]}" ;;
    smoke) WINE_BED=$bed NODE_WIN_VERSION=$version WINE_DPI=$dpi scripts/run-wine-tests.sh tests/wine/smoke ;;
    packages) WINE_BED=$bed NODE_WIN_VERSION=$version packages_tests "${@:5}" ;;
  esac
}

step "setup" scripts/setup.sh
[ ${#failed[@]} -eq 0 ] || exit 1
step "build: simulation" scripts/build-sim.sh
step "build: simulation with sanitizers" scripts/build-sim.sh --asan
step "build: simulation with ThreadSanitizer" scripts/build-sim.sh --tsan
step "build: Windows" scripts/build-win.sh
step "declarations (tsc --noEmit --strict)" node_modules/.bin/tsc --noEmit --strict -p tests/types
step "native tests (ctest)" ctest --test-dir build/sim --output-on-failure
step "native tests with sanitizers (ctest)" ctest --test-dir build/sim-asan --output-on-failure
step "simulation tests" scripts/run-sim-tests.sh tests/sim
step "simulation tests with sanitizers" asan_sim_tests
step "simulation tests with ThreadSanitizer (tests/tsan/suites.txt)" scripts/run-tsan-tests.sh
step "fuzzing capture-source resolution (30 s)" scripts/fuzz.sh 30

step "packages: packed, installed into an application, loaded by name (Linux; Wine 8, node.exe 20)" on_bed packages 8 20
# The README examples and the reproducible build do not depend on the bed:
# they run once, in the step above.
step "packages under Wine 10, node.exe 24 (packages.test.js)" on_bed packages 10 24 96 tests/packages/packages.test.js
step "Windows tests under Wine 8, node.exe 20" on_bed wine 8 20
step "Windows tests that depend on scale, Wine 8, node.exe 20, at 144 DPI" on_bed scaled 8 20 144
step "Windows tests under Wine 10, node.exe 24" on_bed wine 10 24
step "Windows tests that depend on scale, Wine 10, node.exe 24, at 144 DPI" on_bed scaled 10 24 144
step "smoke under Wine 10, node.exe 26" on_bed smoke 10 26
step "smoke under Wine 10, node.exe 22" on_bed smoke 10 22
step "smoke under Wine 8, node.exe 18.0.0" on_bed smoke 8 18.0.0

echo
echo "=== $(date -u +%H:%M:%S) step times"
printf '%s\n' "${times[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'test-all: failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "test-all: every step passed"
