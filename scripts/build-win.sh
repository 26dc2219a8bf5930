#!/usr/bin/env bash
# Windows build with mingw-w64 -> build/win, each module copied into its npm
# package (window-info/ and picker/, prebuilds/win32-x64/<name>.node), test
# helper programs in build/win/test-helpers/, the benchmark's program in
# build/win/bench/.
# Afterwards each module is checked: only system DLLs imported, and the
# registration pointer as its only export.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

toolchain=()
[ -f build/win/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B build/win "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build build/win -j "$(nproc)"

system_dlls='^(kernel32|user32|gdi32|msvcrt|advapi32|ntdll|psapi|shell32|ole32|dwmapi|shcore|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for module in build/win/*.node; do
  info="$(x86_64-w64-mingw32-objdump -p "$module")"
  while read -r dll; do
    if ! grep -qiE "$system_dlls" <<<"$dll"; then
      echo "build-win: $module imports $dll" >&2
      status=1
    fi
  done < <(sed -n 's/^\s*DLL Name: //p' <<<"$info")
  exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$info" | sed -n 's/^\s*\[ *[0-9]*\] //p')"
  if ! grep -qxE '_register_[A-Za-z0-9]+_' <<<"$exports" || [ "$(wc -l <<<"$exports")" -ne 1 ]; then
    echo "build-win: $module must export only its registration pointer, exports: ${exports:-none}" >&2
    status=1
  fi
done
ls -l window-info/prebuilds/win32-x64/ picker/prebuilds/win32-x64/
exit "$status"
