#!/usr/bin/env bash
# Builds the Windows modules and shows them at work under Wine, on three
# monitors, one left of the primary (scripts/with-monitors.sh; WINE_MONITORS
# for another layout, WINE_MONITORS= for one monitor on Xvfb): every
# demo/*.js in turn (list-windows.js, pick.js, region.js).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh
scripts/build-win.sh
export WINE_MONITORS="${WINE_MONITORS-1280x800+1024+0 1024x768+0+0 1600x900+2304+0}"
status=0
for demo in demo/*.js; do
  echo
  echo "=== $demo"
  scripts/wine-node.sh "$demo" || status=$?
done
exit "$status"
