#!/usr/bin/env bash
# Builds the platform-neutral core, the Linux command pieces, the host unit
# tests and the bridge's fuzz target with Debian's clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (never WebKit's side: the window is left out),
# then runs the host unit tests once. `--build-only` stops after the build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# Debian 12's clang 19: clang 14's headers cannot use libstdc++'s std::expected.
ensure_packages clang-19 libclang-rt-19-dev

BUILD=build-sanitize
SANITIZERS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_CXX_FLAGS="$SANITIZERS -fsanitize=fuzzer-no-link -g -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$SANITIZERS" \
  -DVELARTO_HOST_APP=OFF -DVELARTO_FUZZ=ON -DVELARTO_DIST="$PWD/dist" >/dev/null
cmake --build "$BUILD" -j2 --target host_tests bridge_fuzz >/dev/null
[ "${1:-}" = "--build-only" ] && exit 0

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One process for the whole suite: every test once, under both sanitizers.
(cd "$BUILD" && ./host_tests --gtest_brief=1)
