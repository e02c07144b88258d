#!/bin/sh
# Builds and runs the legacy-import benchmark. Not part of ./test.
# Trees live under /tmp and are removed afterwards.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${TMPDIR:-/tmp}/velarto-import-bench-build
data=${TMPDIR:-/tmp}/velarto-import-bench-data
trap 'rm -rf "$data"' EXIT INT TERM
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null
"$build/import_bench" "$data"
