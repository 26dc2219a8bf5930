#!/usr/bin/env bash
# Makes a copy of a prepared Wine prefix for a run of its own, once:
#   scripts/wine-prefix-copy.sh <prefix> <copy>
# The program files that Wine installs into a prefix (DLLs, executables,
# drivers, code pages: 0.7 GB) are only read while programs run, so the copy
# links them; everything else (the registry, .ini files, the user folders,
# the markers) is copied, so that the copy's runs change nothing of the
# prefix's. The copy is made under a temporary name and renamed when
# complete; a copy is made again only when the prefix has been prepared
# again since (the caller holds the copy's run lock, wine-node.sh).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <prefix> <copy>" >&2; exit 2; }
source="${1%/}"
copy="${2%/}"
[ -f "$source/.prepared-6" ] || { echo "wine-prefix-copy: $source is not a prepared prefix" >&2; exit 1; }
# A copy is current while it has the prefix's preparation and is complete.
current() { [ -f "$copy/.prepared-copy" ] && [ -f "$copy/.prepared-6" ] && [ ! "$source/.prepared-6" -nt "$copy/.prepared-copy" ]; }
current && exit 0

mkdir -p "$(dirname "$copy")"
exec 9>"$copy.copy-lock"
flock 9
current && exit 0
partial="$copy.partial"
rm -rf "$partial" "$copy"
cp -a --link "$source" "$partial"
# Replace every link but those of the program files with a copy of its own.
find "$partial" -type f ! -iregex '.*\.\(dll\|exe\|sys\|drv\|ocx\|cpl\|acm\|ax\|ds\|tlb\|nls\|com\|msstyles\)' -print0 |
  while IFS= read -r -d '' file; do
    cp -p "$file" "$file.copy" && mv -f "$file.copy" "$file"
  done
# The wineserver's socket folder is found by the prefix folder's device and
# inode, so the copy gets a server of its own.
touch "$partial/.prepared-copy"
mv "$partial" "$copy"
