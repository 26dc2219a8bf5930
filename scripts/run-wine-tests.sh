#!/usr/bin/env bash
# Runs node:test files with the Windows node.exe under Wine, on a private Xvfb
# display, with the input bridge for tests/wine/support/input.js:
#   scripts/run-wine-tests.sh tests/wine [more files or folders]
# node.exe cannot write to a Linux pipe, so its output goes to files that are
# printed afterwards; the exit status is that of the test run.
# Runs are serialised per Wine prefix (one desktop, one pointer), and test
# files run one at a time for the same reason.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"

if [ "${1:-}" != "--inner" ]; then
  [ $# -gt 0 ] || { echo "usage: $0 <test files or folders>..." >&2; exit 2; }
  source scripts/wine-env.sh
  lock="$WINEPREFIX.lock"
  if ! flock -n "$lock" true; then
    echo "run-wine-tests: waiting for another Wine test run to finish"
  fi
  exec flock -o "$lock" scripts/with-xvfb.sh "$0" --inner "$@"
fi
shift
source scripts/wine-env.sh

out="$(mktemp -d "${TMPDIR:-/tmp}/wine-tests.XXXXXX")"
bridge_pid=
cleanup() {
  [ -z "$bridge_pid" ] || kill "$bridge_pid" 2>/dev/null || true
  # Let this run's Wine processes and server end before the display goes away;
  # whatever is still running after a minute belongs to this run and is stopped.
  timeout 60 "$WINESERVER" -w || "$WINESERVER" -k || true
}
trap cleanup EXIT

node scripts/input-bridge.js >"$out/bridge.port" 2>"$out/bridge.log" &
bridge_pid=$!
for _ in $(seq 100); do
  [ -s "$out/bridge.port" ] && break
  kill -0 "$bridge_pid" 2>/dev/null || { cat "$out/bridge.log" >&2; exit 1; }
  sleep 0.05
done
INPUT_BRIDGE_PORT="$(head -n 1 "$out/bridge.port")"
export INPUT_BRIDGE_PORT

echo "run-wine-tests: $(basename "$NODE_EXE") --test $* (DISPLAY=$DISPLAY, output in $out)"
status=0
timeout --kill-after=30 "${WINE_TEST_TIMEOUT:-1800}" \
  "$WINE" "$NODE_EXE" --test --test-concurrency=1 "$@" \
  >"$out/stdout.txt" 2>"$out/stderr.txt" </dev/null || status=$?
cat "$out/stderr.txt" >&2
cat "$out/stdout.txt"
[ "$status" -ne 124 ] || echo "run-wine-tests: timed out after ${WINE_TEST_TIMEOUT:-1800} s" >&2
exit "$status"
