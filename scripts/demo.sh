#!/usr/bin/env bash
# The demo: runs the shared routines on real files in a fresh prefix and temporary
# folder, shows what they left there, and cleans up.
set -euo pipefail
dir=${1:-build/release}
bin="$dir/bin/finora-routines-demo"
if [ ! -x "$bin" ]; then
  echo "demo: $bin is missing; build it first (make demo)" >&2
  exit 1
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/finora-demo-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/tmp"
export FINORA_PREFIX="$prefix"
export TMPDIR="$prefix/tmp"

"$bin"

echo "== Files left in the prefix"
(cd "$prefix" && find . -type f | sort | while read -r f; do printf '%8s  %s\n' "$(stat -c %s "$f")" "$f"; done)
