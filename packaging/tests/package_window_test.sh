#!/usr/bin/env bash
# Runs package_window.mjs (the unpacked window, signed up through) under a
# virtual display. The launcher gives the window a backend of the user's own
# on a port of its own, so nothing else on the machine is in the way.
#   package_window_test.sh DESKTOP_DEB
# Environment: QUILLARY_NODE, QUILLARY_PUBLISHABLE_KEY, QUILLARY_ARTIFACTS.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
exec xvfb-run -a -s "-screen 0 1920x1080x24" "${QUILLARY_NODE:-node}" "$here/package_window.mjs" "$@"
