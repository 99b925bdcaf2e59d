#!/usr/bin/env bash
# Runs every benchmark program of a build folder. first_window_bench starts finora-host
# and finora-cloud of the same folder, offscreen: build them too (make bench builds all).
# agreement_store_bench saves and loads agreements on SQLite and on PostgreSQL: it starts a
# throwaway PostgreSQL server of its own (scripts/pg-test-server.sh, which needs the
# postgresql package) and stops it at its end, or uses the server that FINORA_TEST_PG names.
set -euo pipefail
dir=${1:-build/release}
for b in "$dir"/bin/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
