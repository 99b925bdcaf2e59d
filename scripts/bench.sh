#!/usr/bin/env bash
# Runs every benchmark program of a build folder. first_window_bench starts finora-host
# and finora-cloud of the same folder, offscreen: build them too (make bench builds all).
set -euo pipefail
dir=${1:-build/release}
for b in "$dir"/bin/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
