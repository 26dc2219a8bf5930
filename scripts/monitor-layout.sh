#!/usr/bin/env bash
# Sets the monitors of a server that scripts/with-monitors.sh started (Xorg
# with the dummy driver, outputs DUMMY0..DUMMY15), on $DISPLAY:
#   scripts/monitor-layout.sh WIDTHxHEIGHT+X+Y|off ...
# The n-th argument is output DUMMYn: a monitor of that size at that place in
# X root coordinates, or "off"; outputs after the last argument are switched
# off. The first monitor that is not off is the primary. The screen grows or
# shrinks to hold them. Prints the primary's top-left corner ("x,y").
#   scripts/monitor-layout.sh --extent WIDTHxHEIGHT+X+Y|off ...
# only checks the layout and prints the size of the screen that holds it
# ("WIDTHxHEIGHT"), for a server still to be started.
set -euo pipefail
extent_only=
if [ "${1:-}" = --extent ]; then
  extent_only=1
  shift
fi
if [ $# -lt 1 ] || [ $# -gt 16 ]; then
  echo "usage: $0 [--extent] WIDTHxHEIGHT+X+Y|off ... (1 to 16)" >&2
  exit 2
fi

width=0
height=0
layout=()
primary=
for i in $(seq 0 15); do

  arg=$((i + 1))
  monitor="${!arg:-off}"
  if [ "$monitor" = off ]; then
    layout+=(--output "DUMMY$i" --off)
    continue
  fi
  if ! [[ "$monitor" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
    echo "monitor-layout: '$monitor' is not WIDTHxHEIGHT+X+Y or off" >&2
    exit 2
  fi
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  [ $((x + w)) -le "$width" ] || width=$((x + w))
  [ $((y + h)) -le "$height" ] || height=$((y + h))
  [ -z "$extent_only" ] || { primary="${primary:-$x,$y}"; continue; }
  # Every size is a mode of its output; the timings only need a clock the
  # driver accepts. A mode made before is there already.
  mode="monitor${w}x${h}"
  xrandr --newmode "$mode" 60 "$w" $((w + 8)) $((w + 16)) $((w + 24)) "$h" $((h + 1)) $((h + 2)) $((h + 3)) 2>/dev/null || true
  xrandr --addmode "DUMMY$i" "$mode" 2>/dev/null || true
  layout+=(--output "DUMMY$i" --mode "$mode" --pos "${x}x${y}")
  if [ -z "$primary" ]; then
    layout+=(--primary)
    primary="$x,$y"
  fi
done
[ -n "$primary" ] || { echo "monitor-layout: every monitor is off" >&2; exit 2; }
if [ -n "$extent_only" ]; then
  echo "${width}x${height}"
  exit 0
fi
# One call sets every output, its place and the primary (separate calls
# misplace the primary).
xrandr --fb "${width}x${height}" "${layout[@]}"
# Wine reads the current screen resources, which the server brings up to
# date only when a client asks it to probe the outputs; without this query
# Wine sees one monitor.
xrandr >/dev/null
echo "$primary"
