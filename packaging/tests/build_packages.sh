#!/usr/bin/env bash
# Builds both Debian packages from the already built tree into OUT_DIR
# (emptied first) for the packaging tests that unpack, open and release them.
# cpack installs what `make build` built; nothing is compiled again.
#   build_packages.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(readlink -f "$1")
out=$2
rm -rf "$out"
mkdir -p "$out"
if ! "${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
