#!/usr/bin/env bash
# Formats the C++ and C sources that git tracks by the root's .clang-format,
# with clang-format 14 (Debian 12's; other versions format some lines
# otherwise):
#   scripts/format.sh             # rewrites the files that differ
#   scripts/format.sh --check     # lists them and fails, changing nothing
#   scripts/format.sh [--check] <files>...   # only those
# CLANG_FORMAT names another binary.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
check=
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
clang_format="${CLANG_FORMAT:-clang-format-14}"
command -v "$clang_format" >/dev/null ||
  { echo "format: $clang_format not found (scripts/setup.sh system installs it)" >&2; exit 1; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
fi

differ=0
for file in "${files[@]}"; do
  if ! "$clang_format" --style=file "$file" | cmp -s - "$file"; then
    differ=$((differ + 1))
    if [ -n "$check" ]; then
      echo "$file"
    else
      "$clang_format" --style=file -i "$file"
      echo "format: $file"
    fi
  fi
done
if [ -n "$check" ] && [ "$differ" -gt 0 ]; then
  echo "format: $differ of ${#files[@]} file(s) differ from .clang-format (scripts/format.sh rewrites them)" >&2
  exit 1
fi
