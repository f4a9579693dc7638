#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, and nothing
# when everything is already there. Called by `make run` and `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake pkg-config
  libwebkit2gtk-4.1-dev libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev
  libssl-dev libicu-dev libsqlite3-dev sqlite3 libsodium-dev libcpp-httplib-dev
  libjpeg-dev libpng-dev libwebp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick chromium wrk dpkg-dev file openssl
)

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: Node.js 20 or newer with npm is required" >&2
  exit 1
fi

# npm packages come from the lock file; reinstall only when it changed.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: installing npm packages from package-lock.json"
  npm ci --no-audit --no-fund
fi
