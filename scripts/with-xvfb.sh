#!/usr/bin/env bash
# Runs a command on a private Xvfb display and stops the server afterwards:
#   scripts/with-xvfb.sh <command> [args...]
# Xvfb picks a free display number itself and writes it to a file descriptor
# once it accepts connections (-displayfd), so two runs starting at once never
# race for one number. The screen is 1280x800x24 unless XVFB_SCREEN says
# otherwise. The command gets DISPLAY, and X_SERVER_PID, the server's
# process id.
set -euo pipefail

screen=${XVFB_SCREEN:-1280x800x24}
xvfb_pid=
ready="$(mktemp "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")"
# shellcheck disable=SC2317  # run by the EXIT trap, which ShellCheck does not follow
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -f "$ready" "$ready.log"
}
trap stop_xvfb EXIT

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$ready" >"$ready.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 600); do
  # The number is complete once its line is.
  if [ "$(wc -l <"$ready")" -ge 1 ]; then display="$(head -n 1 "$ready")"; break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$ready.log" >&2
  exit 1
fi

export DISPLAY=":${display}"
# The server's process, for the input bridge's processor times.
export X_SERVER_PID="$xvfb_pid"
status=0
"$@" || status=$?
exit "$status"
