#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a while (default 60 s each), each with
# its own corpus folder under the build folder.
set -euo pipefail
dir=${1:-build/fuzz}
seconds=${2:-60}
for f in "$dir"/bin/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$name"
  echo "== $name for ${seconds}s"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  "$f" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 "${args[@]}"
done
