#!/usr/bin/env bash
# Runs every output-quality report of the built-in engine (quillary_quality_*),
# each on the shared screenplays and the fixtures of this folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${QUILLARY_BUILD_DIR:-build}"
reports=$(find "$BUILD_DIR/bench/quality" -maxdepth 1 -name 'quillary_quality_*' -type f -perm -u+x 2>/dev/null | sort)
if [ -z "$reports" ]; then
  echo "quality: no reports built under $BUILD_DIR/bench/quality (run make build first)" >&2
  exit 1
fi
for report in $reports; do
  echo "== $(basename "$report")"
  "$report"
done
