#!/usr/bin/env bash
# Runs every libFuzzer program of a `make fuzz` build for a bounded time.
# Usage: backend/fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET
# Inputs that crash land in BUILD_DIR/fuzz-artifacts/<target>/; once the fault
# is fixed, keep the input in backend/fuzz/regressions/<target>/ so every
# test run replays it.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
seconds=${2:-60}
status=0
for name in query json screenplay url image answer range; do
  bin="$build/backend/fuzz/quillary-fuzz-$name"
  [ -x "$bin" ] || { echo "fuzz: $bin is missing" >&2; status=1; continue; }
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $name for ${seconds}s"
  if ! "$bin" "$corpus" "backend/fuzz/seeds/$name" "backend/fuzz/regressions/$name" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts" -print_final_stats=1 >"$build/fuzz-$name.log" 2>&1; then
    echo "fuzz: $name found a failure; see $build/fuzz-$name.log and $artifacts" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" "$build/fuzz-$name.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz-$name.log" | sed "s/^/fuzz: $name: /"
  fi
done
exit $status
