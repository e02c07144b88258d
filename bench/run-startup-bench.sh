#!/usr/bin/env bash
# Start-up to first paint of the real host against a minimal WebKitGTK window,
# measured side by side (alternating runs) under one Xvfb; then the host's idle
# memory, the stripped executable size and the page bundle size.
# Usage: bench/run-startup-bench.sh [runs]   (build the host first: ./test or ./run)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
out=bench/out
mkdir -p "$out"
host=build/velarto-hub
blank=build/bench/blank_window  # built with the host (bench/CMakeLists.txt)
[ -x "$host" ] && [ -x "$blank" ] || { echo "build the host first (./test)"; exit 1; }

scratch=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
Xvfb :97 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=:97 HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" NO_AT_BRIDGE=1

time_one() {  # prints milliseconds from exec to first paint
  local start end
  start=$(date +%s%N)
  VELARTO_BENCH_FIRST_PAINT=1 "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

host_times=()
blank_times=()
time_one "$host" >/dev/null  # warm the caches of both once
time_one "$blank" >/dev/null
for _ in $(seq "$runs"); do
  host_times+=("$(time_one "$host")")
  blank_times+=("$(time_one "$blank")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
h=$(median "${host_times[@]}")
b=$(median "${blank_times[@]}")
echo "start-up to first paint (median of $runs): host ${h} ms, blank WebKitGTK window ${b} ms, ratio $(awk -v h="$h" -v b="$b" 'BEGIN {printf "%.2f", h / b}')"

"$host" >/dev/null 2>&1 &
pid=$!
sleep 5
rss_host=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
children=$(pgrep -P "$pid" || true)
rss_children=0
for c in $children; do rss_children=$((rss_children + $(awk '/VmRSS/ {print $2}' "/proc/$c/status" 2>/dev/null || echo 0))); done
kill "$pid"
echo "idle memory after 5 s: host process ${rss_host} KiB, its web processes ${rss_children} KiB"

strip -o "$out/velarto-hub.stripped" "$host"
# dist/.vite holds the build's records, which the executable does not carry.
echo "stripped executable: $(stat -c %s "$out/velarto-hub.stripped") bytes; page bundle (dist): $(du -sb --exclude=.vite dist | cut -f1) bytes in $(find dist -path dist/.vite -prune -o -type f -print | wc -l) files"
