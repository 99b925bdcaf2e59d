#!/usr/bin/env bash
# The demo: first the shared routines on real files in a throw-away prefix; then a fresh
# host under the build folder, into which the module installs itself through the host's
# system update, and what that left in the host.
set -euo pipefail
dir=${1:-build/release}

routines_demo() {
  local bin="$dir/bin/finora-routines-demo"
  if [ ! -x "$bin" ]; then
    echo "demo: $bin is missing; build it first (make demo)" >&2
    exit 1
  fi
  local prefix
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/finora-demo-XXXXXX")
  trap "rm -rf '$prefix'" EXIT
  mkdir -p "$prefix/tmp"
  export FINORA_PREFIX="$prefix"
  export TMPDIR="$prefix/tmp"

  "$bin"

  echo "== Files left in the prefix"
  (cd "$prefix" && find . -type f | sort | while read -r f; do printf '%8s  %s\n' "$(stat -c %s "$f")" "$f"; done)
}

host_demo() {
  local host="$dir/bin/finora-host"
  if [ ! -x "$host" ]; then
    echo "demo: $host is missing; build it first (make demo)" >&2
    exit 1
  fi
  local prefix="$dir/demo/host"
  rm -rf "$prefix"
  unset FINORA_PREFIX FINORA_DB_SERVER

  echo "== A fresh host in $prefix"
  "$host" init --prefix "$prefix"
  echo
  echo "== finora-host update: the set-up library installs the module"
  "$host" update --prefix "$prefix"
  echo
  echo "== finora-host update again: nothing more to do"
  "$host" update --prefix "$prefix"
  echo
  echo "== The module's entry in the host's list of modules"
  "$host" registry get --prefix "$prefix" 'HKEY_LOCAL_MACHINE\Software\Varndal\Kor32\Moduler' M15
  echo
  echo "== The module's tables"
  "$host" sql --prefix "$prefix" "select sql from y..sqlite_master where name = 'bedrift'"
  "$host" sql --prefix "$prefix" "select sql from a..sqlite_master where name = 'BankServiceSettings'"
  "$host" sql --prefix "$prefix" "select sql from koradmin..sqlite_master where name in ('bankkey', 'bankservicesettings')"
  echo
  echo "== The module's layouts"
  "$host" sql --prefix "$prefix" "select name, kind from koradmin..layouts order by name, kind"
  echo
  echo "== The remittance agreement's form (FinoraStartupRemit, latvx)"
  "$host" layout --prefix "$prefix" FinoraStartupRemit latvx | cut -f1-3,8-9
  echo
  echo "== The system updates the host keeps"
  "$host" sql --prefix "$prefix" "select key, description, action, status from koradmin..sysupdates"
  echo
  echo "The host stays in $prefix; try: $host sql --prefix $prefix \"select top 1 bankgiro as it from y..bedrift\""
}

(routines_demo)
echo
host_demo
