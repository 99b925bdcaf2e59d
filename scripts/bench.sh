#!/usr/bin/env bash
# Runs every benchmark program of a build folder.
set -euo pipefail
dir=${1:-build/release}
for b in "$dir"/bin/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
