#!/usr/bin/env bash
# Runs the Windows node.exe under Wine on a private Xvfb display, with the
# input bridge that tests/wine/support/input.js talks to:
#   scripts/wine-node.sh <node.exe arguments...>
# node.exe cannot write to a Linux pipe, so its output goes to files in a
# temporary folder that are printed afterwards, and the folder is removed; the
# exit status is node.exe's. Runs are serialised per Wine prefix: they share
# one desktop and one pointer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${1:-}" != "--inner" ]; then
  source "$here/wine-env.sh"
  lock="$WINEPREFIX.lock"
  if ! flock -n "$lock" true; then
    echo "wine-node: waiting for another Wine run to finish"
  fi
  exec flock -o "$lock" "$here/with-xvfb.sh" "$here/wine-node.sh" --inner "$@"
fi
shift
source "$here/wine-env.sh"

out="$(mktemp -d "${TMPDIR:-/tmp}/wine-node.XXXXXX")"
bridge_pid=
cleanup() {
  [ -z "$bridge_pid" ] || kill "$bridge_pid" 2>/dev/null || true
  # Let this run's Wine processes and server end before the display goes away;
  # whatever is still running after a minute belongs to this run and is stopped.
  timeout 60 "$WINESERVER" -w || "$WINESERVER" -k || true
  rm -rf "$out"
}
trap cleanup EXIT

node "$here/input-bridge.js" >"$out/bridge.port" 2>"$out/bridge.log" &
bridge_pid=$!
for _ in $(seq 200); do
  [ -s "$out/bridge.port" ] && break
  kill -0 "$bridge_pid" 2>/dev/null || { cat "$out/bridge.log" >&2; exit 1; }
  sleep 0.05
done
INPUT_BRIDGE_PORT="$(head -n 1 "$out/bridge.port")"
export INPUT_BRIDGE_PORT

timeout_s="${WINE_NODE_TIMEOUT:-1800}"
echo "wine-node: node.exe $* (DISPLAY=$DISPLAY)"
status=0
timeout --kill-after=30 "$timeout_s" "$WINE" "$NODE_EXE" "$@" \
  >"$out/stdout.txt" 2>"$out/stderr.txt" </dev/null || status=$?
cat "$out/stderr.txt" >&2
cat "$out/stdout.txt"
[ "$status" -ne 124 ] || echo "wine-node: timed out after $timeout_s s" >&2
exit "$status"
