#!/usr/bin/env bash
# Runs a command on a private Xvfb display and stops the server afterwards:
#   scripts/with-xvfb.sh <command> [args...]
# The first free display from :87 up is used (XVFB_DISPLAY to start elsewhere);
# the screen is 1280x800x24 unless XVFB_SCREEN says otherwise.
set -euo pipefail

display=${XVFB_DISPLAY:-87}
screen=${XVFB_SCREEN:-1280x800x24}
xvfb_pid=
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop_xvfb EXIT

for _ in $(seq 50); do
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
  done
  Xvfb ":${display}" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  # Ready once the socket exists; an early exit means another server took the
  # number first, so try the next one.
  for _ in $(seq 200); do
    [ -S "/tmp/.X11-unix/X${display}" ] && break 2
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  stop_xvfb
  xvfb_pid=
  display=$((display + 1))
done
if [ -z "$xvfb_pid" ]; then
  echo "with-xvfb: could not start Xvfb" >&2
  exit 1
fi

export DISPLAY=":${display}"
status=0
"$@" || status=$?
exit "$status"
