# shellcheck shell=bash
# Sourced by the scripts that run the Windows build under Wine:
#   source scripts/wine-env.sh
# Sets WINE, WINESERVER, WINEPREFIX, WINEDEBUG, NODE_EXE and WINE_DPI;
# prepares the prefix once. Chosen by:
#   WINE_BED          8 (default): the machine's Wine 8; 10: Wine 10 from the
#                     Debian 13 root in .cache/wine-10/root (scripts/wine10-root.sh)
#   WINE_DPI          the desktop's scale, 96 (default), 144 for 150 %, ...
#   NODE_WIN_VERSION  the node.exe: a version (24.24.0) or a major (24),
#                     see scripts/node-win.sh; default 20
# Each bed and scale has a prefix of its own, .cache/wine-<bed>/prefix-<dpi>,
# whose LogPixels is written when it is made. A prefix that the caller names
# (WINEPREFIX set) is used at the scale it has: WINE_DPI then must agree with
# it or be unset, and is set from it.
_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export WINE_BED="${WINE_BED:-8}"
case "$WINE_BED" in
  8)
    export WINE="${WINE:-/usr/lib/wine/wine64}"
    export WINESERVER="${WINESERVER:-/usr/lib/wine/wineserver}"
    ;;
  10)
    "$_repo/scripts/wine10-root.sh"
    export WINE="${WINE:-$_repo/scripts/wine10/wine64}"
    export WINESERVER="${WINESERVER:-$_repo/scripts/wine10/wineserver}"
    ;;
  *)
    echo "wine-env: WINE_BED is 8 or 10, not '$WINE_BED'" >&2
    return 2
    ;;
esac

_named_prefix="${WINEPREFIX:-}"
if [ -z "$_named_prefix" ]; then
  export WINEPREFIX="$_repo/.cache/wine-$WINE_BED/prefix-${WINE_DPI:-96}"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono/Gecko installers when a prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -z "${NODE_EXE:-}" ]; then
  NODE_EXE="$("$_repo/scripts/node-win.sh" "${NODE_WIN_VERSION:-20}")" || return 1
  export NODE_EXE
fi

# Once per prefix: Windows 10, since node refuses Wine 8's default version;
# UseTakeFocus off, since Xvfb runs no window manager: Wine then takes an X
# focus change as activation of that window (see input.js, key()); no crash
# dialog, which would wait for a click: winedbg prints the crash to standard
# error and the process ends; and, for a prefix made here, the scale (Wine
# reads LogPixels from both keys). On Wine 8, Managed off for node.exe:
# Wine 8 waits up to 2 s for a window manager to withdraw each managed window
# it hides or destroys (every activated window, every full-screen popup such
# as the picker's mask), and there is none, so each pick would end 2 s late;
# unmanaged, node.exe's windows are placed, stacked, activated and focused by
# Wine itself, as user32 does on Windows. The fixture programs stay managed,
# as the tests of other processes' windows measured them. Wine 10 does not
# wait. The first start of a fresh prefix takes a few seconds.
_ready="$WINEPREFIX/.prepared-6"
if [ ! -f "$_ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 8
    if [ ! -f "$_ready" ]; then
      "$WINE" winecfg -v win10 >/dev/null 2>&1
      "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /d N /f >/dev/null 2>&1
      "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      if [ "$WINE_BED" = 8 ]; then
        "$WINE" reg add 'HKCU\Software\Wine\AppDefaults\node.exe\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      fi
      if [ -z "$_named_prefix" ] && [ -n "${WINE_DPI:-}" ]; then
        for _key in 'HKCU\Control Panel\Desktop' 'HKCU\Software\Wine\Fonts'; do
          "$WINE" reg add "$_key" /v LogPixels /t REG_DWORD /d "$WINE_DPI" /f >/dev/null 2>&1
        done
      fi
      "$WINESERVER" -w
      echo "$WINE_BED" >"$WINEPREFIX/.wine-bed"
      touch "$_ready"
    fi
  ) 8>"$WINEPREFIX.init-lock"
fi

# A prefix belongs to the Wine that made it (each upgrades it to its own
# layout on first use).
if [ -f "$WINEPREFIX/.wine-bed" ] && [ "$(cat "$WINEPREFIX/.wine-bed")" != "$WINE_BED" ]; then
  echo "wine-env: $WINEPREFIX belongs to the Wine $(cat "$WINEPREFIX/.wine-bed") bed, not WINE_BED=$WINE_BED" >&2
  return 1
fi

# The prefix's scale, as the registry file says (96 where it says nothing).
_dpi="$(awk '
  /^\[/ { desktop = index($0, "[Control Panel\\\\Desktop]") == 1 }
  desktop && /^"LogPixels"=dword:/ { sub(/^"LogPixels"=dword:/, ""); print; exit }
' "$WINEPREFIX/user.reg" 2>/dev/null)"
[ -z "$_dpi" ] || _dpi=$((16#$_dpi))
_dpi="${_dpi:-96}"
if [ -n "${WINE_DPI:-}" ] && [ "$WINE_DPI" != "$_dpi" ]; then
  echo "wine-env: $WINEPREFIX runs at $_dpi DPI, not WINE_DPI=$WINE_DPI (a prefix is never re-scaled; unset WINEPREFIX for one at $WINE_DPI)" >&2
  return 1
fi
export WINE_DPI="$_dpi"
unset _repo _ready _key _named_prefix _dpi
