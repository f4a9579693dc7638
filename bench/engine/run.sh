#!/usr/bin/env bash
# Built-in engine: the whole pipeline on a ~120-page screenplay made by
# joining the shared screenplays (headings renumbered), on one core.
# Figures go to bench/out/engine.txt and bench/out/engine.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${QUILLARY_BUILD_DIR:-build}"
BIN="$BUILD_DIR/backend/engine/quillary_engine_bench"
[ -x "$BIN" ] || BIN="$(find "$BUILD_DIR" -name quillary_engine_bench -type f -perm -u+x | head -1)"
DATA="${QUILLARY_SHARED_DATA:-../shared/data}/screenplays"
if [ -d "$DATA" ]; then
  FILES=("$DATA"/*.fountain "$DATA"/*.txt)
else
  FILES=(backend/engine/tests/fixtures/*.fountain)
fi
mkdir -p bench/out
taskset -c 0 "$BIN" "${FILES[@]}" | tee bench/out/engine.txt
# A line the bench no longer prints leaves its value empty, which the record refuses.
awk -v OFS='\t' '
  /^screenplay:/ { sub(/^screenplay: /, ""); input = $0 }
  /^pipeline: median/ { wall = $3; best = $6; runs = $9 }
  /^pipeline CPU time:/ { cpu = $5 }
  /^peak memory/ { mem = $(NF - 1) }
  END {
    print "whole pipeline, median", wall, "ms", "< 200 ms", "one core; best " best " ms of " runs " runs; input " input
    print "whole pipeline CPU time, median", cpu, "ms", "", "wall time median " wall " ms in the same runs"
    print "peak memory", mem, "MiB", "", "max RSS of the bench process"
  }' bench/out/engine.txt | node bench/lib/figures.mjs engine
