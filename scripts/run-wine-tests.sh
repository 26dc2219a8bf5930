#!/usr/bin/env bash
# Runs node:test files with the Windows node.exe under Wine (see wine-node.sh):
#   [WINE_BED=10] [NODE_WIN_VERSION=24] [WINE_DPI=144] \
#     scripts/run-wine-tests.sh <test files or folders>...
# Folders are expanded to their test files here (scripts/test-files.sh).
# Test files run one at a time: they share the desktop, the pointer and the
# keyboard focus. The report leaves out the picker's progress lines
# (tests/reporter.js) where node.exe takes a reporter (18.15 and later).
# Files whose opening lines say `// wine-runs: monitors-only` need a server
# of several monitors (scripts/test-all/wine-runs.js): without WINE_MONITORS
# they run after the others, in a run of their own on three monitors, one
# left of the primary (the demo's layout).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <test files or folders>..." >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
named_prefix="${WINEPREFIX:-}"
source "$here/wine-env.sh"
# wine-node.sh finds the run a prefix of its own unless the caller named one.
[ -n "$named_prefix" ] || unset WINEPREFIX

# A clone that has no Windows build yet gets one (later runs use it as it is:
# rebuild with scripts/build-win.sh after changing the code).
if [ ! -f "$here/../picker/prebuilds/win32-x64/tintaro.node" ] || [ ! -d "$here/../build/win/test-helpers" ]; then
  (flock 9 && { [ -f "$here/../picker/prebuilds/win32-x64/tintaro.node" ] && [ -d "$here/../build/win/test-helpers" ] ||
    "$here/build-win.sh"; }) 9>"$here/../.cache/build-win.lock" || exit 1
fi

mapfile -t files < <("$here/test-files.sh" "$@")
[ ${#files[@]} -gt 0 ] || { echo "run-wine-tests: no test files in $*" >&2; exit 1; }

if [ -z "${WINE_MONITORS:-}" ]; then
  listed="$(node "$here/test-all/wine-runs.js" monitors-only "${files[@]}")" || exit 1
  several=()
  [ -z "$listed" ] || mapfile -t several <<<"$listed"
  one=()
  for file in "${files[@]}"; do
    printf '%s\n' "${several[@]}" | grep -qxF -- "$file" || one+=("$file")
  done
  if [ ${#several[@]} -gt 0 ]; then
    status=0
    [ ${#one[@]} -eq 0 ] || "$0" "${one[@]}" || status=$?
    WINE_MONITORS='1280x800+1024+0 1024x768+0+0 1600x900+2304+0' "$0" "${several[@]}" || status=$?
    exit "$status"
  fi
fi

version="$(node -p 'require(process.argv[1]).version.replace(/^v/, "")' "$(dirname "$(dirname "$NODE_EXE")")/package.json" 2>/dev/null || echo 0.0.0)"
at_least() { [ "$(printf '%s\n%s\n' "$1" "$version" | sort -V | head -n 1)" = "$1" ]; }
flags=()
if at_least 19.6.0 || { at_least 18.15.0 && ! at_least 19.0.0; }; then
  flags+=(--test-reporter="$here/../tests/reporter.js")
fi
echo "run-wine-tests: Wine $WINE_BED bed, node.exe $version, $WINE_DPI DPI, ${#files[@]} file(s)"
# One file runs as the script itself: node:test reports by itself and sets the
# exit status, and the run starts one node.exe, not a runner and a child
# (under Wine a node.exe start costs about 0.6 s of processor time).
if [ ${#files[@]} -eq 1 ] && [ ${#flags[@]} -gt 0 ]; then
  exec "$here/wine-node.sh" "${flags[@]}" "${files[0]}"
fi
if at_least 20.10.0; then
  exec "$here/wine-node.sh" --test --test-concurrency=1 "${flags[@]}" "${files[@]}"
fi
# Older: without --test-concurrency, one file per run; before 18.1, which has
# no --test, each file runs as a script (node:test then reports by itself).
status=0
for file in "${files[@]}"; do
  if at_least 18.1.0; then
    "$here/wine-node.sh" --test "${flags[@]}" "$file" || status=$?
  else
    "$here/wine-node.sh" "$file" || status=$?
  fi
done
exit "$status"
