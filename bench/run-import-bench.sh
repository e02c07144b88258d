#!/bin/sh
# Builds and runs the legacy-import benchmark. Not run by ./test (which only
# builds it). Trees live under /tmp and are removed afterwards.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${TMPDIR:-/tmp}/velarto-import-bench-build
data=${TMPDIR:-/tmp}/velarto-import-bench-data
trap 'rm -rf "$data"' EXIT INT TERM
# The host's own project, without its window or its tests: the benchmark links velarto_core.
cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELARTO_HOST_APP=OFF -DVELARTO_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target import_bench >/dev/null
"$build/bench/import_bench" "$data"
