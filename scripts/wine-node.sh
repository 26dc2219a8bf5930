#!/usr/bin/env bash
# Runs the Windows node.exe under Wine on a private Xvfb display, with the
# input bridge that tests/support/input.js talks to:
#   scripts/wine-node.sh <node.exe arguments...>
# node.exe cannot write to a Linux pipe, so its output goes to files in a
# temporary folder that are printed afterwards, and the folder is removed; the
# exit status is node.exe's.
#
# A run has a Wine prefix, and so a wineserver, to itself. Where the caller
# names none (WINEPREFIX unset), the run takes the bed and scale's prefix
# (.cache/wine-<bed>/prefix-<dpi>) or, while that one is busy, the first free
# copy of it, prefix-<dpi>.slot<k> (scripts/wine-prefix-copy.sh), so that runs started at once go side by side, each on its own
# display with its own input. A prefix the caller names is waited for.
#
# The display is Xvfb with one monitor, or, where WINE_MONITORS names a
# layout ("1280x800+1024+0 1024x768+0+0 ...", the first the primary, see
# with-monitors.sh), an X server with those monitors.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
display="$here/with-xvfb.sh"
[ -z "${WINE_MONITORS:-}" ] || display="$here/with-monitors.sh"

if [ "${1:-}" != "--inner" ]; then
  named="${WINEPREFIX:-}"
  source "$here/wine-env.sh"
  if [ -n "$named" ]; then
    if ! flock -n "$WINEPREFIX.lock" true; then
      echo "wine-node: waiting for another Wine run on $WINEPREFIX to finish"
    fi
    exec flock -o "$WINEPREFIX.lock" "$display" "$here/wine-node.sh" --inner "$@"
  fi
  # flock -n gives up at once on a busy prefix; whether the run itself started
  # is told by a file it makes, not by an exit status node.exe could share.
  base="$WINEPREFIX"
  started="$(mktemp -u "${TMPDIR:-/tmp}/wine-node-started.XXXXXX")"
  trap 'rm -f "$started"' EXIT
  for slot in $(seq 0 "${WINE_SLOTS_MAX:-64}"); do
    prefix="$base"
    copy_of=
    [ "$slot" -eq 0 ] || { prefix="$base.slot$slot"; copy_of="$base"; }
    status=0
    WINEPREFIX="$prefix" WINE_PREFIX_COPY_OF="$copy_of" WINE_NODE_STARTED="$started" \
      flock -n -o "$prefix.lock" "$display" "$here/wine-node.sh" --inner "$@" || status=$?
    if [ -f "$started" ]; then exit "$status"; fi
  done
  echo "wine-node: every copy of $base is busy" >&2
  exit 1
fi
shift
[ -z "${WINE_NODE_STARTED:-}" ] || : >"$WINE_NODE_STARTED"
# A copy is made, or made again after its prefix was, by the run that holds it.
[ -z "${WINE_PREFIX_COPY_OF:-}" ] || "$here/wine-prefix-copy.sh" "$WINE_PREFIX_COPY_OF" "$WINEPREFIX"
unset WINE_PREFIX_COPY_OF WINE_NODE_STARTED
source "$here/wine-env.sh"

out="$(mktemp -d "${TMPDIR:-/tmp}/wine-node.XXXXXX")"
bridge_pid=
# shellcheck disable=SC2317  # run by the EXIT trap, which ShellCheck does not follow
cleanup() {
  [ -z "$bridge_pid" ] || kill "$bridge_pid" 2>/dev/null || true
  # Let this run's Wine processes and server end before the display goes away;
  # whatever is still running after a minute belongs to this run and is stopped.
  timeout 60 "$WINESERVER" -w || "$WINESERVER" -k || true
  rm -rf "$out"
}
trap cleanup EXIT
# Stopped from outside (npm test stops a job that outlives its time): what
# node.exe wrote so far is printed, so the log shows where it stood, and the
# run's Wine processes, which timeout(1) keeps in a process group of their
# own, go with it.
# shellcheck disable=SC2317  # run by the TERM and INT traps
stopped() {
  trap - TERM INT
  echo "wine-node: stopped from outside; what node.exe wrote until then follows" >&2
  cat "$out/stderr.txt" >&2 2>/dev/null || true
  cat "$out/stdout.txt" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
  exit 143
}
trap stopped TERM INT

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
echo "wine-node: node.exe $* (DISPLAY=$DISPLAY, WINEPREFIX=$WINEPREFIX)"
# A node.exe that ends within seconds of its start having written nothing at
# all did not get to run its script (seen now and then on a fresh server of
# several monitors): it is started once more, and the log says so.
#
# Wine 10.0's wineserver can end on an assertion of its own after many
# short-lived processes with hooks ("add_queue_hook_count: Assertion ...",
# written to this run's standard error); every Wine process of the run then
# waits for it for ever. Such a run is stopped at once, its output printed,
# and node.exe started again on a new wineserver, up to twice; the log says
# so each time.
WINESERVER_FAULT='add_queue_hook_count: Assertion'
silent_restarts=0
server_restarts=0
while :; do
  status=0
  started_at=$SECONDS
  # Emptied here, not by the background job's redirection: the loop below
  # must not read the last attempt's fault before that job has started.
  : >"$out/stdout.txt"
  : >"$out/stderr.txt"
  timeout --kill-after=30 "$timeout_s" "$WINE" "$NODE_EXE" "$@" \
    >"$out/stdout.txt" 2>"$out/stderr.txt" </dev/null &
  node_pid=$!
  server_failed=
  while kill -0 "$node_pid" 2>/dev/null; do
    if grep -qF "$WINESERVER_FAULT" "$out/stderr.txt" 2>/dev/null; then
      server_failed=1
      kill "$node_pid" 2>/dev/null || true
      "$WINESERVER" -k 2>/dev/null || true
      break
    fi
    sleep 0.5
  done
  wait "$node_pid" || status=$?
  if [ -n "$server_failed" ] && [ "$server_restarts" -lt 2 ]; then
    server_restarts=$((server_restarts + 1))
    cat "$out/stderr.txt" >&2
    cat "$out/stdout.txt" >&2
    timeout 60 "$WINESERVER" -w 2>/dev/null || true
    echo "wine-node: the wineserver ended on its own assertion ($WINESERVER_FAULT); starting node.exe once more" >&2
    continue
  fi
  if [ "$status" -ne 0 ] && [ "$silent_restarts" -eq 0 ] && [ "$server_restarts" -eq 0 ] &&
    [ $((SECONDS - started_at)) -lt 10 ] && [ ! -s "$out/stdout.txt" ] && [ ! -s "$out/stderr.txt" ]; then
    silent_restarts=1
    echo "wine-node: node.exe ended with status $status before writing anything; starting it once more" >&2
    continue
  fi
  break
done
cat "$out/stderr.txt" >&2
cat "$out/stdout.txt"
[ "$status" -ne 124 ] || echo "wine-node: timed out after $timeout_s s" >&2
exit "$status"
