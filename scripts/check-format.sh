#!/usr/bin/env bash
# Fails when a source file is not formatted the way the tree's settings say:
# clang-format (.clang-format) for the C++ under src/, tests/ and bench/,
# Prettier (.prettierrc.json) for the TypeScript. Pinned to the clang-format
# that scripts/setup.sh installs, since another version formats differently.
# With --fix, formats the files instead of checking them.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=clang-format-14
command -v "$CLANG_FORMAT" >/dev/null || { echo "$CLANG_FORMAT is missing (scripts/setup.sh installs it)"; exit 1; }

# Tracked files and new ones not ignored, so a clean clone and a work tree check the same set.
files() { git ls-files --cached --others --exclude-standard -- "$@" | while read -r f; do [ -f "$f" ] && echo "$f"; done; }
mapfile -t cpp < <(files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
mapfile -t ts < <(files '*.ts' '*.tsx')

if [ "${1:-}" = "--fix" ]; then
  "$CLANG_FORMAT" -i "${cpp[@]}"
  npx prettier --log-level warn --write "${ts[@]}"
  exit 0
fi

status=0
if ! "$CLANG_FORMAT" --dry-run --Werror "${cpp[@]}"; then
  echo "C++ formatting drifted: scripts/check-format.sh --fix formats it" >&2
  status=1
fi
if ! npx prettier --log-level warn --check "${ts[@]}"; then
  echo "TypeScript formatting drifted: scripts/check-format.sh --fix formats it" >&2
  status=1
fi
exit "$status"
