#!/usr/bin/env bash
# Runs every benchmark program of a build folder. first_window_bench starts finora-host
# and finora-cloud of the same folder, offscreen: build them too (make bench builds all).
# agreement_store_bench saves and loads agreements on SQLite and on PostgreSQL: it starts a
# throwaway PostgreSQL server of its own with the server's durable defaults
# (scripts/pg-test-server.sh --durable, which needs the postgresql package) and stops it at
# its end. Its SaveAgainstRawCommit cases print saves per second against the disk's raw
# single-row durable commits (ratio, goal >= 0.8), and SixteenWorkstations the median and
# 99th percentile of a save with 16 workstation processes at once (goal: p99 < 50 ms).
set -euo pipefail
dir=${1:-build/release}
for b in "$dir"/bin/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
