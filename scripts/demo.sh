#!/usr/bin/env bash
# Builds the Windows modules and shows them at work under Wine with Xvfb:
# scripts/demo-windows.js, then every demo/*.js.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh
scripts/build-win.sh
status=0
for demo in scripts/demo-windows.js demo/*.js; do
  [ -f "$demo" ] || continue
  echo
  echo "=== $demo"
  scripts/wine-node.sh "$demo" || status=$?
done
exit "$status"
