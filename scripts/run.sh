#!/usr/bin/env bash
# Starts the local backend and, unless --serve is given, the desktop window.
# The backend stops when the window closes (or on Ctrl-C with --serve).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# The client's compiled-in settings; values already in the environment win, as
# they do in the client build.
while IFS='=' read -r name value; do
  [[ "$name" =~ ^QUILLARY_[A-Z_]+$ ]] && [ -z "${!name:-}" ] && export "$name=$value"
done < .env
LISTEN=${QUILLARY_LISTEN:-127.0.0.1:54321}

# A one-person local install: plans are switched with the built-in test
# checkout (no payment), which a deployment never turns on.
backend_args=(serve --listen "$LISTEN" --publishable-key "$QUILLARY_PUBLISHABLE_KEY"
  --admin-id "$QUILLARY_ADMIN_ID" --admin-email "$QUILLARY_ADMIN_EMAIL" --test-checkout)
[ "${1:-}" = "--serve" ] && backend_args+=(--site dist)

"$BUILD_DIR/backend/quillary-backend" "${backend_args[@]}" &
backend_pid=$!
trap 'kill $backend_pid 2>/dev/null || true' EXIT

# Wait until the backend answers (it prints a line when ready, too).
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://$LISTEN/" && break
  kill -0 $backend_pid 2>/dev/null || { echo "run: the backend did not start" >&2; exit 1; }
  sleep 0.1
done

if [ "${1:-}" = "--serve" ]; then
  echo "Open http://$LISTEN/ in a browser. Ctrl-C stops the backend."
  wait $backend_pid
else
  "$BUILD_DIR/shell/quillary"
fi
