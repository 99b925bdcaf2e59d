#!/usr/bin/env bash
# The demo with the host's databases on PostgreSQL: a throwaway server in a temporary
# folder, a database of the demo's own on it, and scripts/demo.sh against that database.
# The server stops and its folder goes when the demo ends, however it ends.
set -euo pipefail
dir=${1:-build/release}
scripts=$(dirname "$0")

work=$(mktemp -d "${TMPDIR:-/tmp}/finora-pg-demo-XXXXXX")
trap 'bash "$scripts/pg-test-server.sh" stop "$work/pg" >/dev/null || true; rm -rf "$work"' EXIT

# A server that asks every login for its password, as a firm's server does.
conninfo=$(bash "$scripts/pg-test-server.sh" start --password "$work/pg")
psql "$conninfo" -X -q -v ON_ERROR_STOP=1 -c 'create database finora_demo'
export FINORA_DB="${conninfo/dbname=postgres/dbname=finora_demo}"
echo "== A throwaway PostgreSQL server for $work/pg; the host's database: $FINORA_DB"
echo
bash "$scripts/demo.sh" "$dir"
echo
echo "== Two people with database logins of their own, each in the group role of their role:"
echo "   what the database itself lets each do, whatever program they use"
(umask 077 && for person in kari bo; do
  printf '*:*:*:%s:%s\n' "$person" "$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
done >"$work/people.pgpass")
password_of() { grep ":$1:" "$work/people.pgpass" | cut -d: -f5; }
psql "$FINORA_DB" -X -q -v ON_ERROR_STOP=1 \
  -c "create role kari login password '$(password_of kari)' in role finora_finora_demo_admin" \
  -c "create role bo login password '$(password_of bo)' in role finora_finora_demo_les"
for person in kari bo; do
  for sql in "select count(*) as agreements from koradmin.bankkey" \
    "select count(keypass) as key_passwords from koradmin.bankkey" \
    "update koradmin.users set role = 'admin' where username = 'bo'"; do
    printf '  %-5s %-70s -> ' "$person" "$sql"
    psql "$FINORA_DB user=$person passfile=$work/people.pgpass" -X -q -A -t -c "begin" -c "$sql" \
      -c "rollback" 2>&1 | grep -v '^$' | tr '\n' ' ' | sed 's/psql:[^:]*: //'
    echo
  done
done
echo
echo "== The PostgreSQL server stops now: the host in $dir/demo/host loses its databases with it"
