#!/usr/bin/env bash
# Checks the set-up's choice of Node in a scratch copy of the project, with a
# fake system `node` first on PATH; the machine's own packages are untouched.
# The project's Node is fetched through npm's cache, so at most once a machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/node.sh"
unset NODE_OPTIONS

fail() { echo "setup-test: $*" >&2; exit 1; }
expect() {  # <text> <what it must contain> <case>
  grep -qF -- "$2" <<<"$1" || fail "$3: expected \"$2\" in: $1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project=$work/project
mkdir -p "$project/scripts" "$work/fake"
cp "$root"/scripts/*.sh "$root"/scripts/*.cjs "$project/scripts/"
cp "$root"/package.json "$root"/package-lock.json "$root"/Makefile "$project/"

system_path=$(path_without "$root/.tools/bin")
real_node=$(PATH=$system_path command -v node) || fail "the machine has no node to stand behind the fake one"
fake_node() {  # <version it claims>
  cat >"$work/fake/node" <<FAKE
#!/bin/sh
# An old system Node: claims $1 and leaves the real work to $real_node.
case "\$1" in --version | -v) echo v$1; exit 0 ;; esac
exec "$real_node" "\$@"
FAKE
  chmod +x "$work/fake/node"
}
setup_node() { PATH="$work/fake:$system_path" bash "$project/scripts/setup.sh" --node-only; }
# What the Makefile's commands see as node, npm and npx.
make_probe() {
  PATH="$work/fake:$system_path" make --no-print-directory -s -C "$project" \
    --eval 'setup-probe: ; @command -v node; node --version; npm --version; npx --version; node -p process.execPath; npm exec -- node --version' setup-probe
}
own_node=$project/.tools/node/node_modules/$(node_platform_package)/bin/node

# Debian 12's Node 18: the project's own Node is fetched and used everywhere.
fake_node 18.19.0
out=$(setup_node) || fail "old node: the set-up failed: $out"
expect "$out" "using the project's own Node v$PROJECT_NODE_VERSION" "old node"
expect "$out" "the system's Node v18.19.0 ($work/fake/node) is too old, " "old node"
grep -qE "is too old, [@a-z0-9/._-]+ needs [^,]*2[0-9]" <<<"$out" || fail "old node: no package and its range named in: $out"
[ "$("$project/.tools/bin/node" --version)" = "v$PROJECT_NODE_VERSION" ] || fail "old node: .tools/bin/node is not $PROJECT_NODE_VERSION"
probe=$(make_probe) || fail "old node: make could not run node: $probe"
expected="$project/.tools/bin/node
v$PROJECT_NODE_VERSION
$PROJECT_NPM_VERSION
$PROJECT_NPM_VERSION
$own_node
v$PROJECT_NODE_VERSION"
[ "$probe" = "$expected" ] || fail "old node: make's node, npm and npx are not the project's:
$probe"

# A Node 22 older than Vite's 22.12: the installed Node is used again, not fetched again.
fake_node 22.11.0
before=$(stat -c %i "$own_node")
out=$(setup_node) || fail "node 22.11: the set-up failed: $out"
expect "$out" "using the project's own Node v$PROJECT_NODE_VERSION" "node 22.11"
expect "$out" "the system's Node v22.11.0 ($work/fake/node) is too old, " "node 22.11"
[[ "$out" != *fetching* ]] && [ "$(stat -c %i "$own_node")" = "$before" ] ||
  fail "node 22.11: the project's Node was fetched a second time"

# The checkout reached through a symbolic link, set up from there as `make`
# runs it: the project's Node, first on PATH under its real name, is not
# taken for the system's.
ln -s "$project" "$work/link"
out=$(cd "$work/link" && PATH="$project/.tools/bin:$work/fake:$system_path" bash scripts/setup.sh --node-only 2>&1) ||
  fail "checkout through a link: the set-up failed: $out"
expect "$out" "using the project's own Node v$PROJECT_NODE_VERSION" "checkout through a link"
expect "$out" "the system's Node v22.11.0 ($work/fake/node) is too old, " "checkout through a link"

# A new enough system Node is used as it is, and the project's bin folder goes.
fake_node 24.11.0
out=$(setup_node) || fail "new node: the set-up failed: $out"
expect "$out" "using the system's Node v24.11.0 ($work/fake/node)" "new node"
[ ! -e "$project/.tools/bin" ] || fail "new node: .tools/bin is still there"
probe=$(make_probe) || fail "new node: make could not run node: $probe"
[ "$(head -2 <<<"$probe")" = "$work/fake/node
v24.11.0" ] || fail "new node: make does not use the system's Node: $probe"

# A lock file needing more than the project's Node: a clear refusal, nothing fetched.
fake_node 18.19.0
"$real_node" -e '
  const fs = require("fs"), file = process.argv[1], lock = JSON.parse(fs.readFileSync(file, "utf8"));
  lock.packages["node_modules/vite"].engines = { node: ">=99" };
  fs.writeFileSync(file, JSON.stringify(lock));' "$project/package-lock.json"
if out=$(setup_node 2>&1); then fail "too new a lock file: the set-up passed: $out"; fi
expect "$out" "the project's own Node $PROJECT_NODE_VERSION does not meet package-lock.json either (vite needs >=99)" "too new a lock file"
[ ! -e "$project/.tools/bin" ] || fail "too new a lock file: a Node was set up anyway"

echo "setup-test: the set-up chooses and uses the right Node"
