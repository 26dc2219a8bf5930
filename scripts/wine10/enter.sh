#!/usr/bin/env bash
# Runs a program of the Debian 13 root (scripts/wine10-root.sh) in a private
# mount namespace (bubblewrap): the root is /, and the host's /dev, /proc,
# /sys and /tmp (the X socket, the wineserver's socket folder), the repository
# and the working folder are visible at their own paths. Nothing is mounted on
# the host: the namespace goes away with its last process.
#   scripts/wine10/enter.sh /usr/lib/wine/wine64 <args>
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
root="${WINE10_ROOT:-$repo/.cache/wine-10/root}"
if [ ! -x "$root/usr/lib/wine/wine64" ]; then
  echo "wine10: no Wine 10 root at $root: run scripts/setup.sh" >&2
  exit 1
fi

args=(--bind "$root" / --dev-bind /dev /dev --bind /proc /proc --bind /sys /sys --bind /tmp /tmp)
for dir in "$repo" "$PWD" "${TMPDIR:-}" "${HOME:-}"; do
  [ -n "$dir" ] && [ -d "$dir" ] && [ "$dir" != / ] && args+=(--bind "$dir" "$dir")
done
# A certificate file that node is told to read must be there too.
[ -f "${NODE_EXTRA_CA_CERTS:-}" ] && args+=(--ro-bind "$NODE_EXTRA_CA_CERTS" "$NODE_EXTRA_CA_CERTS")
# The program gets the signals that bwrap gets (timeout, Ctrl-C) by dying
# with it; what it starts in the background (the wineserver) lives on.
exec bwrap "${args[@]}" --die-with-parent --chdir "$PWD" -- "$@"
