#!/usr/bin/env bash
# Fuzzes the bridge's whole path (message text, decoding, dispatch, capability
# checks) with libFuzzer under ASan and UBSan: `scripts/fuzz.sh [seconds]`,
# 60 by default (what ./test runs); give more for a longer run. New inputs go to
# build-sanitize/fuzz-corpus; the committed seeds in tests/fuzz/corpus are read only.
# A finding is written as crash-*/leak-*/timeout-* in the current folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ -x build-sanitize/bridge_fuzz ] || ./scripts/sanitize.sh --build-only
work=build-sanitize/fuzz-corpus
mkdir -p "$work"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
build-sanitize/bridge_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/bridge.dict -print_final_stats=1 -artifact_prefix=build-sanitize/ "$work" tests/fuzz/corpus
