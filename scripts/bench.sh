#!/usr/bin/env bash
# Runs every benchmark program of a build folder, and fails when any case of any of them
# ended in an error (each program still runs). first_window_bench starts finora-host,
# finora-cloud and bare_qt_window of the same folder, offscreen: build them too (make bench
# builds all); it prints the wizard's first painted window against a bare Qt window's
# (ratio, goal <= 1.3). agreement_store_bench and audit_trail_bench save on SQLite and on
# PostgreSQL: they start a throwaway PostgreSQL server of their own with the server's
# durable defaults (scripts/pg-test-server.sh --durable, which needs the postgresql
# package) and stop it at their end. SaveAgainstRawCommit prints saves per second against
# the disk's raw single-row durable commits (ratio; goal >= 0.8 on SQLite, >= 0.5 on
# PostgreSQL), and SixteenWorkstations the median and 99th percentile of a save with 16
# workstation processes at once (goal: p99 < 50 ms).
#
# FINORA_BENCH_SMOKE=1 runs each case once on small fixtures (what make test does): a
# check that every case still runs, whose times mean nothing.
set -uo pipefail
dir=${1:-build/release}
failed=()
for b in "$dir"/bin/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || failed+=("$(basename "$b")")
done
if ((${#failed[@]} > 0)); then
  echo "bench: cases ended in an error in: ${failed[*]}" >&2
  exit 1
fi
