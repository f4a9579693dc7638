#!/usr/bin/env bash
# Runs package_window.mjs (the unpacked window, signed up through) under a
# virtual display. The shipped window talks to one fixed address, so the test
# runs in a private network namespace where the system allows one; elsewhere
# only while that address is free (else it is skipped, exit status 77).
#   package_window_test.sh DESKTOP_DEB
# Environment: QUILLARY_NODE, QUILLARY_LOCAL_LISTEN, QUILLARY_PUBLISHABLE_KEY,
# QUILLARY_ARTIFACTS.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")

if [ -z "${QUILLARY_PRIVATE_NETWORK:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null &&
  unshare --user --map-root-user --net true 2>/dev/null; then
  QUILLARY_PRIVATE_NETWORK=1 exec unshare --user --map-root-user --net "$0" "$@"
fi
if [ -n "${QUILLARY_PRIVATE_NETWORK:-}" ]; then
  ip link set lo up
elif (exec 3<>"/dev/tcp/${QUILLARY_LOCAL_LISTEN%:*}/${QUILLARY_LOCAL_LISTEN##*:}") 2>/dev/null; then
  echo "SKIP: something answers on $QUILLARY_LOCAL_LISTEN and no private network namespace is available"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "${QUILLARY_NODE:-node}" "$here/package_window.mjs" "$@"
