#!/usr/bin/env bash
# Pictures of the module's windows for the README: finora-cloud on a free port of
# 127.0.0.1, a fresh host in a throw-away prefix, and finora-host on Qt's offscreen
# platform walking the wizard, its storage account dialog and the remittance dashboard by
# the scripts in scripts/screenshots/, each "shot" a PNG in the output folder.
set -euo pipefail
dir=${1:-build/release}
out=${2:-docs/screenshots}
scripts=$(realpath "$(dirname "$0")/screenshots")

host="$dir/bin/finora-host"
cloud="$dir/bin/finora-cloud"
for program in "$host" "$cloud"; do
  if [ ! -x "$program" ]; then
    echo "screenshots: $program is missing; build it first (make screenshots)" >&2
    exit 1
  fi
done
host=$(realpath "$host")
mkdir -p "$out"
out=$(realpath "$out")

work=$(mktemp -d "${TMPDIR:-/tmp}/finora-screenshots-XXXXXX")
"$cloud" --port 0 --smtp-port 0 --log "$work/cloud.jsonl" >"$work/cloud.out" 2>&1 &
cloud_pid=$!
trap "kill $cloud_pid 2>/dev/null; wait $cloud_pid 2>/dev/null; rm -rf '$work'" EXIT
url="" smtp_port=""
for _ in $(seq 1 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/cloud.out" | head -n 1 || true)
  smtp_port=$(grep -o 'smtp://127\.0\.0\.1:[0-9]*' "$work/cloud.out" | head -n 1 | sed 's/.*://' || true)
  [ -n "$url" ] && [ -n "$smtp_port" ] && break
  sleep 0.1
done
if [ -z "$url" ] || [ -z "$smtp_port" ]; then
  echo "screenshots: finora-cloud did not start:" >&2
  cat "$work/cloud.out" >&2
  exit 1
fi

unset FINORA_PREFIX FINORA_DB_SERVER DISPLAY WAYLAND_DISPLAY
export FINORA_CLOUD_URL="$url" FINORA_SMTP_PORT="$smtp_port" NO_PROXY="127.0.0.1,localhost"
# No screen needed: Qt draws into memory, with the DejaVu fonts that install-deps installs.
export QT_QPA_PLATFORM=offscreen
# Documents the dashboard saves are opened by a program that does nothing.
export FINORA_OPENER=true

prefix="$work/host"
"$host" init --prefix "$prefix" --fullname "Kari Nordmann" --email kari.nordmann@demo.example \
  --phone 22334455 >/dev/null
"$host" update --prefix "$prefix" >/dev/null

# Each run's transcript goes to the work folder; a run that fails shows it.
run() {
  local command=$1 script=$2
  echo "== finora-host $command --gui --script scripts/screenshots/$script"
  # As the first administrator, who holds the contact data the registration needs.
  if ! (cd "$work" && "$host" "$command" --prefix "$prefix" --gui \
          --script "$scripts/$script" \
          --shots "$out" >"$work/$script.out" 2>&1); then
    cat "$work/$script.out" >&2
    echo "screenshots: the run of $script failed" >&2
    exit 1
  fi
  grep -o '(picture [^)]*)' "$work/$script.out" | sed 's/^(picture /   /; s/)$//'
}

run wizard wizard.txt
run wizard wizard-existing-agreement.txt
run dashboard dashboard.txt
echo "The pictures are in $out"
