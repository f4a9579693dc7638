#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, and nothing
# when everything is already there. Called by `make run` and `make test`.
#
#   scripts/setup.sh              Debian packages, tool checks, Node, npm packages
#   scripts/setup.sh --node-only  only chooses (and if need be fetches) the Node
set -euo pipefail
cd -P "$(dirname "$(readlink -f "$0")")/.."
# Meant for the client's Node, not for the probes below (Node 18 refuses it).
unset NODE_OPTIONS
source scripts/node.sh
source scripts/tools.sh

if [ "${1:-}" = "--node-only" ]; then
  select_node
  exit 0
fi

DEBIAN_PACKAGES=(
  build-essential cmake pkg-config
  libwebkit2gtk-4.1-dev libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev
  libssl-dev libicu-dev libsqlite3-dev sqlite3 libpq-dev postgresql libsodium-dev libcpp-httplib-dev
  libjpeg-dev libpng-dev libwebp-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  xvfb xauth xdotool x11-utils xclip iproute2 imagemagick chromium wrk dpkg-dev file openssl
)

# Debian's Node only when there is none at all: it fetches the project's own
# Node when it is too old for the client's tools.
system_path=$(path_without "$PWD/.tools/bin")
PATH=$system_path command -v node >/dev/null || DEBIAN_PACKAGES+=(nodejs)
PATH=$system_path command -v npm >/dev/null || DEBIAN_PACKAGES+=(npm)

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

check_tools
select_node

# npm packages come from the lock file; reinstall when it changed, and when the
# Node major changed (native parts are built for one Node).
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ] ||
   [ "$(cat node_modules/.node-major 2>/dev/null)" != "$node_major" ]; then
  echo "setup: installing npm packages from package-lock.json with Node $(node --version)"
  npm ci --no-audit --no-fund
  echo "$node_major" >node_modules/.node-major
fi
