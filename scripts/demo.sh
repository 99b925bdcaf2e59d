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

# finora-cloud on a free port of 127.0.0.1, and the wizard walked by a script against it
# on the host that host_demo made.
wizard_demo() {
  local host="$dir/bin/finora-host" cloud="$dir/bin/finora-cloud"
  local prefix="$dir/demo/host"
  if [ ! -x "$cloud" ]; then
    echo "demo: $cloud is missing; build it first (make demo)" >&2
    exit 1
  fi
  local cloud_out
  cloud_out=$(mktemp "${TMPDIR:-/tmp}/finora-cloud-XXXXXX")
  "$cloud" --port 0 >"$cloud_out" 2>&1 &
  local cloud_pid=$!
  trap "kill $cloud_pid 2>/dev/null; wait $cloud_pid 2>/dev/null; rm -f '$cloud_out'" EXIT
  local url=""
  for _ in $(seq 1 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$cloud_out" | head -n 1 || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  if [ -z "$url" ]; then
    echo "demo: finora-cloud did not start:" >&2
    cat "$cloud_out" >&2
    exit 1
  fi
  export FINORA_CLOUD_URL="$url"
  export NO_PROXY="127.0.0.1,localhost"

  echo "== finora-cloud listens on $url"
  echo
  echo "== finora-host wizard --script scripts/wizard-demo.txt: the OCR agreement wizard, first page to last"
  "$host" wizard --prefix "$prefix" --script "$(dirname "$0")/wizard-demo.txt"
  echo
  echo "== The storage account the host keeps for the client"
  "$host" sql --prefix "$prefix" "select clientnr, name, prefix, syncflag from koradmin..kor24domains"
}

(routines_demo)
echo
host_demo
echo
(wizard_demo)
