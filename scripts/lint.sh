#!/usr/bin/env bash
# Checks the tree's sources without building anything:
#   scripts/lint.sh                     # ESLint, ShellCheck and clang-format's check
#   scripts/lint.sh eslint|shellcheck|format ...   # those parts only
# eslint: every JavaScript file (eslint.config.js says how); shellcheck: every
# shell script that git tracks (.sh files and those with a shell's #!; see
# .shellcheckrc); format: the C++ and C sources against .clang-format
# (scripts/format.sh --check). A finding fails the run; every part runs.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
[ $# -gt 0 ] || set -- eslint shellcheck format

shell_scripts() {
  local file
  git ls-files -z | while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if [[ "$file" == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh( |$)'; then
      printf '%s\n' "$file"
    fi
  done
}

status=0
for part in "$@"; do
  case "$part" in
    eslint)
      echo "lint: ESLint"
      node_modules/.bin/eslint --max-warnings 0 . || status=1
      ;;
    shellcheck)
      mapfile -t scripts < <(shell_scripts)
      echo "lint: ShellCheck, ${#scripts[@]} scripts"
      shellcheck "${scripts[@]}" || status=1
      ;;
    format)
      echo "lint: clang-format"
      scripts/format.sh --check || status=1
      ;;
    *) echo "lint: unknown part '$part' (eslint, shellcheck, format)" >&2; exit 2 ;;
  esac
done
[ "$status" -ne 0 ] || echo "lint: clean"
exit "$status"
