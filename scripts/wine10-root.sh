#!/usr/bin/env bash
# Makes the Debian 13 root that the Wine 10 bed runs in, once:
#   scripts/wine10-root.sh            # .cache/wine-10/root (WINE10_ROOT)
# debootstrap fetches Debian's own wine64 10.0 and the X client libraries it
# loads from the Debian mirror that this machine's apt sources already name
# (WINE10_MIRROR for another). The root is made under a temporary name and
# renamed when complete, so an interrupted run leaves nothing that looks
# finished; the next run starts it again. Nothing outside .cache/ changes.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
root="${WINE10_ROOT:-$repo/.cache/wine-10/root}"
suite=trixie
packages=wine64,ca-certificates,libxi6,libxcursor1,libxcomposite1,libxrandr2,libxinerama1,libxrender1,libxfixes3,libxxf86vm1,fonts-wine

[ -x "$root/usr/lib/wine/wine64" ] && exit 0

# The machine's Debian mirror: the first URI given for its own release in
# /etc/apt/sources.list (one-line form) or /etc/apt/sources.list.d/*.sources
# (deb822 form).
apt_mirror() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v c="$codename" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++; if ($(i + 1) == c) print $i }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk -v c="$codename" '
        /^[[:space:]]*$/ { if (deb && uri && hit) print uri; deb = uri = hit = 0; next }
        /^Types:/ { deb = / deb( |$)/ }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == c) hit = 1 }
        END { if (deb && uri && hit) print uri }'
  } | head -n 1
}

mirror="${WINE10_MIRROR:-$(apt_mirror)}"
if [ -z "$mirror" ]; then
  echo "wine10-root: no Debian mirror found in /etc/apt/sources.list*; set WINE10_MIRROR" >&2
  exit 1
fi

# debootstrap and chroot need root.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
[ -x "$root/usr/lib/wine/wine64" ] && exit 0
partial="$root.partial"
"${sudo[@]}" rm -rf "$partial"
echo "wine10-root: debootstrap $suite from $mirror into $root"
start=$SECONDS
"${sudo[@]}" debootstrap --variant=minbase --include="$packages" "$suite" "$partial" "$mirror" >"$root.log" 2>&1 || {
  tail -n 20 "$root.log" >&2
  echo "wine10-root: debootstrap failed (full log: $root.log)" >&2
  exit 1
}
"${sudo[@]}" chroot "$partial" apt-get clean
"${sudo[@]}" rm -rf "$partial"/var/lib/apt/lists/*
"${sudo[@]}" mv "$partial" "$root"
echo "wine10-root: done in $((SECONDS - start)) s, $(du -sh "$root" | cut -f1)"
