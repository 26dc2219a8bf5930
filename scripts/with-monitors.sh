#!/usr/bin/env bash
# Runs a command on a private X server with several monitors, and stops the
# server afterwards:
#   WINE_MONITORS="1280x800+1024+0 1024x768+0+0 1600x900+2304+0" \
#     scripts/with-monitors.sh <command> [args...]
# Each monitor is WIDTHxHEIGHT+X+Y in X root coordinates; the first is the
# primary, whose top-left corner Wine makes Windows 0,0. Xvfb gives Wine one
# monitor however it is set up; Xorg with the dummy video driver has sixteen
# RandR outputs (DUMMY0..), and each output that has a mode is a monitor to
# Wine. The server has no input devices (xdotool moves the pointer through
# XTEST) and picks a free display number itself (-displayfd). The command
# gets DISPLAY, and DISPLAY_ORIGIN: the primary's top-left corner in root
# coordinates ("x,y"), which the input bridge adds to Windows coordinates;
# and X_SERVER_PID, the server's process id.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: WINE_MONITORS='WxH+X+Y ...' $0 <command>..." >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
read -r -a monitors <<<"${WINE_MONITORS:-}"
[ ${#monitors[@]} -ge 1 ] || { echo "with-monitors: WINE_MONITORS names no monitor" >&2; exit 2; }
extent="$("$here/monitor-layout.sh" --extent "${monitors[@]}")" || exit 2
width="${extent%x*}"
height="${extent#*x}"
# The driver's frame buffer is the largest screen the server can take: room
# for monitors added later (monitor-layout.sh), 32 bits a pixel in its video
# memory (VideoRam, KiB).
[ "$width" -ge 6144 ] || width=6144
[ "$height" -ge 4096 ] || height=4096
video_kib=$(((width * height * 4 + 1023) / 1024 + 4096))

dir="$(mktemp -d "${TMPDIR:-/tmp}/with-monitors.XXXXXX")"
server_pid=
# shellcheck disable=SC2317  # run by the EXIT trap, which ShellCheck does not follow
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop_server EXIT

cat >"$dir/xorg.conf" <<EOF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
  Option "Xinerama" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam $video_kib
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual $width $height
  EndSubSection
EndSection
EOF

# Xorg reads a configuration file of the caller's choosing only as root.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" Xorg -config "$dir/xorg.conf" -configdir "$dir" -displayfd 3 -noreset -nolisten tcp \
  -novtswitch -sharevts -logfile "$dir/xorg.log" 3>"$dir/display" >"$dir/out" 2>&1 &
server_pid=$!
display=
for _ in $(seq 600); do
  if [ "$(wc -l <"$dir/display")" -ge 1 ]; then display="$(head -n 1 "$dir/display")"; break; fi
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "with-monitors: Xorg did not start:" >&2
  cat "$dir/out" "$dir/xorg.log" >&2 2>/dev/null || true
  exit 1
fi
export DISPLAY=":${display}"
# The server's process, for the input bridge's processor times: Xorg itself,
# or under sudo its child.
xorg_pid="$server_pid"
if [ ${#sudo[@]} -gt 0 ]; then xorg_pid="$(pgrep -P "$server_pid" | head -n 1 || true)"; fi
export X_SERVER_PID="${xorg_pid:-$server_pid}"

origin="$("$here/monitor-layout.sh" "${monitors[@]}")"
export DISPLAY_ORIGIN="$origin"

status=0
"$@" || status=$?
exit "$status"
