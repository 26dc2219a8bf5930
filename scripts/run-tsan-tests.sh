#!/usr/bin/env bash
# The simulation tests of tests/tsan/suites.txt (or the files given) on the
# ThreadSanitizer build (scripts/build-sim.sh --tsan -> build/sim-tsan), in
# node with libtsan preloaded. A report makes the reporting process exit with
# status 66, which fails its test file. Suppressions: tests/tsan/node.supp
# (reports inside node itself only).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build="$PWD/build/sim-tsan"
libtsan="$(gcc -print-file-name=libtsan.so)"
for module in tintaro velquist; do
  if ! readelf -d "$build/$module.node" 2>/dev/null | grep -q 'NEEDED.*libtsan'; then
    echo "run-tsan-tests: $build/$module.node is missing or not instrumented; run scripts/build-sim.sh --tsan" >&2
    exit 1
  fi
done
if [ ! -f "$libtsan" ]; then
  echo "run-tsan-tests: gcc knows no libtsan.so" >&2
  exit 1
fi

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  shopt -s nullglob
  while read -r entry; do
    case "$entry" in '' | '#'*) continue ;; esac
    # shellcheck disable=SC2206 # the entry is a pattern on purpose
    matched=($entry)
    if [ ${#matched[@]} -eq 0 ]; then
      echo "run-tsan-tests: tests/tsan/suites.txt: '$entry' matches no file" >&2
      exit 1
    fi
    files+=("${matched[@]}")
  done <tests/tsan/suites.txt
  shopt -u nullglob
fi

export SIM_PRELOAD="$libtsan"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan/node.supp:history_size=7:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
export SIM_BUILD_DIR="$build"
# Each test file runs in a process of its own; make sure that libtsan is in it.
LD_PRELOAD="$libtsan${LD_PRELOAD:+ $LD_PRELOAD}" node -e "process.exit(require('fs').readFileSync('/proc/self/maps', 'utf8').includes('libtsan') ? 0 : 1)" || {
  echo "run-tsan-tests: libtsan is not loaded into node" >&2
  exit 1
}
exec scripts/run-sim-tests.sh "${files[@]}"
