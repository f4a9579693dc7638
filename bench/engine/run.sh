#!/usr/bin/env bash
# Built-in engine: the whole pipeline on a ~120-page screenplay made by
# joining the shared screenplays (headings renumbered), on one core.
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
