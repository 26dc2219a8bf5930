#!/usr/bin/env bash
# Builds the Windows modules and shows them at work under Wine with Xvfb:
# every demo/*.js in turn (list-windows.js, then pick.js).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh
scripts/build-win.sh
status=0
for demo in demo/*.js; do
  echo
  echo "=== $demo"
  scripts/wine-node.sh "$demo" || status=$?
done
exit "$status"
