#!/usr/bin/env bash
# The demo with the host's databases on PostgreSQL: a throwaway server in a temporary
# folder, a database of the demo's own on it, and scripts/demo.sh against that database.
# The server stops and its folder goes when the demo ends, however it ends.
set -euo pipefail
dir=${1:-build/release}
scripts=$(dirname "$0")

work=$(mktemp -d "${TMPDIR:-/tmp}/finora-pg-demo-XXXXXX")
trap 'bash "$scripts/pg-test-server.sh" stop "$work/pg" >/dev/null || true; rm -rf "$work"' EXIT

conninfo=$(bash "$scripts/pg-test-server.sh" start "$work/pg")
psql "$conninfo" -X -q -v ON_ERROR_STOP=1 -c 'create database finora_demo'
export FINORA_DB="${conninfo/dbname=postgres/dbname=finora_demo}"
echo "== A throwaway PostgreSQL server for $work/pg; the host's database: $FINORA_DB"
echo
bash "$scripts/demo.sh" "$dir"
echo
echo "== The PostgreSQL server stops now: the host in $dir/demo/host loses its databases with it"
