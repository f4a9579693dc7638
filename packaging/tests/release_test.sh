#!/usr/bin/env bash
# A release made from the desktop package the packaging tests built, into a
# temporary folder: the manifest offers the project's version at the file's
# address on the site with the file's real digest, the updater itself is
# offered it, downloads and verifies it, and the backend serving the folder
# as its site serves what the manifest names. Then a second release into the
# same folder with a macOS installer dropped in; one more where cpack builds
# the package again, which must give the very same bytes; and the refusals
# (among them the same version with other bytes), each of which leaves the
# folder as it was. The landing page offers what each release holds.
#   release_test.sh PACKAGES_DIR BUILD_DIR UPDATE_CHECK BACKEND
# Environment: QUILLARY_VERSION, QUILLARY_SITE_HOST, QUILLARY_NODE.
set -euo pipefail
packages=$(readlink -f "$1")
build=$(readlink -f "$2")
update_check=$(readlink -f "$3")
backend=$(readlink -f "$4")
repo=$(readlink -f "$(dirname "$0")/../..")
node=${QUILLARY_NODE:-node}
version=$QUILLARY_VERSION
arch=$(dpkg --print-architecture)
deb="$packages/quillary_${version}_$arch.deb"
work=$(mktemp -d "${TMPDIR:-/tmp}/quillary-release.XXXXXX")
backend_pid=
cleanup() {
  [ -z "$backend_pid" ] || kill "$backend_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A key of a JSON file, or "" when absent.
field() { "$node" -e 'const m = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); console.log(m[process.argv[2]] ?? "")' "$1" "$2"; }
digest() { sha256sum "$1" | cut -d' ' -f1; }
# Every file of a folder with its digest: what a refused release must not change.
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
[ -f "$deb" ] || fail "no desktop package $deb"

# --- a release from the built package
out="$work/site"
"$node" "$repo/packaging/release.mjs" --build "$build" --out "$out" --package "$deb" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log"; fail "the release failed"; }
manifest="$out/updates/linux.json"
file="$out/downloads/Quillary-$version-$arch.deb"
[ -f "$manifest" ] || fail "no updates/linux.json"
[ "$(field "$manifest" version)" = "$version" ] || fail "the manifest offers $(field "$manifest" version), the project is $version"
[ "$(field "$manifest" sha256)" = "$(digest "$deb")" ] || fail "the manifest's digest is not the package's"
[ "$(field "$manifest" url)" = "https://$QUILLARY_SITE_HOST/downloads/Quillary-$version-$arch.deb" ] ||
  fail "the manifest's address is $(field "$manifest" url)"
cmp -s "$file" "$deb" || fail "the published file is not the package"
cmp -s "$out/downloads/Quillary-latest-$arch.deb" "$deb" || fail "the latest download is not the package"
[ "$(dpkg-deb -f "$file" Package)" = quillary ] || fail "the published file is not the desktop package"
notes=$(field "$manifest" notes)
[ -n "$notes" ] || fail "the manifest has no release notes"
tr -s '[:space:]' ' ' <"$repo/packaging/release-notes.md" | grep -qF "$notes" || fail "the notes \"$notes\" are not from release-notes.md"
for other in macos windows; do
  [ ! -e "$out/updates/$other.json" ] || fail "a $other manifest without its installer"
done
for page in index.html landing/index.html; do [ -f "$out/$page" ] || fail "the built site lacks $page"; done
# What the landing page offers, in its order: "PLATFORM FILE DIGEST" a line
# (the first of its two download blocks; the second must say the same).
offers() {
  awk '/<!-- downloads:/ {on = 1; next} /<!-- \/downloads -->/ {exit} on' "$out/landing/index.html" |
    sed -n 's|.*href="/downloads/\([^"]*\)"><strong>\([^<]*\)</strong>.*SHA-256 \([0-9a-f]*\)</code>.*|\2 \1 \3|p'
}
landing_offers() { # PLATFORM:FILE ...
  local entry expected=
  for entry in "$@"; do expected+="${entry%%:*} ${entry#*:} $(digest "$out/downloads/${entry#*:}")"$'\n'; done
  [ "$(offers)" = "${expected%$'\n'}" ] || fail "the landing page offers [$(offers)], not [${expected%$'\n'}]"
  [ "$(grep -c 'SHA-256 [0-9a-f]\{64\}' "$out/landing/index.html")" = $((2 * $#)) ] ||
    fail "the landing page's two download blocks differ"
}
landing_offers "Linux:Quillary-$version-$arch.deb"
size=$(numfmt --to=si --round=nearest --format=%.1f "$(stat -c %s "$file")" | sed 's/k$/ kB/; s/M$/ MB/; s/G$/ GB/')
grep -q "Debian package · $size" "$out/landing/index.html" || fail "the landing page does not give the package's size ($size)"
[ -z "$(find "$out" -name '.*.tmp')" ] || fail "temporary files were left behind"

# --- the updater: offered from an older version, downloaded, verified, opened
"$update_check" "$out" "$version" || fail "the updater does not take the release"

# --- the backend serving the release folder as its site
"$backend" serve --listen 127.0.0.1:0 --data "$work/data" --site "$out" >"$work/backend.log" 2>&1 &
backend_pid=$!
for _ in $(seq 200); do grep -q 'listening on' "$work/backend.log" && break; sleep 0.1; done
url=$(sed -n 's/^quillary-backend listening on //p' "$work/backend.log")
[ -n "$url" ] || fail "the backend did not start: $(cat "$work/backend.log")"
url=${url%/}
curl -sf "$url/updates/linux.json" -o "$work/served.json" || fail "the backend does not serve the manifest"
cmp -s "$work/served.json" "$manifest" || fail "the backend serves another manifest"
path=$(field "$manifest" url | sed 's|^https://[^/]*||')
curl -sf "$url$path" -o "$work/served.deb" || fail "the backend does not serve $path"
[ "$(digest "$work/served.deb")" = "$(field "$manifest" sha256)" ] || fail "the backend serves $path with another digest"
kill "$backend_pid"
backend_pid=

# --- again, with a macOS installer built elsewhere dropped in, an earlier
# version's package and a manifest left over whose installer is gone
printf 'a disk image' >"$out/downloads/Quillary-$version-universal.dmg"
printf 'an earlier package' >"$out/downloads/Quillary-0.0.1-$arch.deb"
printf '{"version":"0.0.1","url":"https://%s/downloads/Quillary-0.0.1-x64-setup.exe","sha256":"%064d"}\n' \
  "$QUILLARY_SITE_HOST" 0 >"$out/updates/windows.json"
"$node" "$repo/packaging/release.mjs" --build "$build" --out "$out" --package "$deb" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log"; fail "the second release failed"; }
mac="$out/updates/macos.json"
[ -f "$mac" ] || fail "no macOS manifest beside its installer"
[ "$(field "$mac" sha256)" = "$(digest "$out/downloads/Quillary-$version-universal.dmg")" ] || fail "the macOS digest is not the installer's"
[ "$(field "$mac" url)" = "https://$QUILLARY_SITE_HOST/downloads/Quillary-$version-universal.dmg" ] || fail "the macOS address is $(field "$mac" url)"
cmp -s "$out/downloads/Quillary-latest-universal.dmg" "$out/downloads/Quillary-$version-universal.dmg" || fail "no latest disk image"
[ ! -e "$out/updates/windows.json" ] || fail "a Windows manifest naming a missing installer was kept"
[ -f "$out/downloads/Quillary-0.0.1-$arch.deb" ] || fail "an earlier version's package was removed"
[ "$(field "$manifest" sha256)" = "$(digest "$deb")" ] || fail "the second release changed the Linux manifest"
landing_offers "Linux:Quillary-$version-$arch.deb" "macOS:Quillary-$version-universal.dmg"

# --- the same version released again, cpack building the package anew: the
# same bytes (a reproducible build), so the release goes through
"$node" "$repo/packaging/release.mjs" --build "$build" --out "$out" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log"; fail "releasing the same version again from a new build was refused"; }
cmp -s "$out/downloads/Quillary-latest-$arch.deb" "$deb" || fail "two builds of one tree gave different packages"

# --- refusals: a copy of the script in a sandbox with its own package.json
# and release notes, a build's settings that say what each case needs
sandbox="$work/sandbox"
mkdir -p "$sandbox/packaging" "$sandbox/site" "$work/settings/packaging"
cp "$repo/packaging/release.mjs" "$sandbox/packaging/"
dist=$(sed -n 's/^dist=//p' "$build/packaging/release.env")
settings() { # VERSION SITE_URL
  cat >"$work/settings/packaging/release.env" <<EOF
version=$1
site_url=$2
site_host=$QUILLARY_SITE_HOST
platform=linux
dist=$dist
cpack=/bin/false
cpack_config=/nonexistent
EOF
}
sandbox_project() { # PACKAGE_JSON_VERSION NOTES_VERSION
  printf '{"name":"quillary","version":"%s"}\n' "$1" >"$sandbox/package.json"
  printf '# Release notes\n\n## %s\n\nQuillary %s is ready.\n' "$2" "$2" >"$sandbox/packaging/release-notes.md"
}
printf 'not a package' >"$work/not-a.deb"
# The published version with other bytes: one more file inside.
dpkg-deb -R "$deb" "$work/other"
echo changed >"$work/other/usr/share/doc/quillary/changed"
dpkg-deb --root-owner-group -Zgzip -z1 --build "$work/other" "$work/other.deb" >/dev/null
server_deb="$packages/quillary-server_${version}_$arch.deb"
site="https://$QUILLARY_SITE_HOST/"
before=$(snapshot "$out")
# case | package.json | notes | settings version | site address | package | output | expected message
while IFS='|' read -r what pj nv sv site_url package target expected; do
  sandbox_project "$pj" "$nv"
  settings "$sv" "$site_url"
  if "$node" "$sandbox/packaging/release.mjs" --build "$work/settings" --out "$target" --package "$package" \
    >"$work/refused.log" 2>&1; then
    fail "$what: the release was made"
  fi
  grep -qF "$expected" "$work/refused.log" || fail "$what: \"$(cat "$work/refused.log")\" does not say \"$expected\""
  [ "$(snapshot "$out")" = "$before" ] || fail "$what: the release folder changed"
done <<EOF
versions disagree|$version|$version|9.9.9|$site|$deb|$out|package.json says version $version
no notes|$version|9.9.8|$version|$site|$deb|$out|has no notes under "## $version"
site on another host|$version|$version|$version|https://elsewhere.example/|$deb|$out|is not https://$QUILLARY_SITE_HOST/
site over http|$version|$version|$version|http://$QUILLARY_SITE_HOST/|$deb|$out|is not https://$QUILLARY_SITE_HOST/
site with a port|$version|$version|$version|https://$QUILLARY_SITE_HOST:8443/|$deb|$out|is not https://$QUILLARY_SITE_HOST/
package of another version|9.9.9|9.9.9|9.9.9|$site|$deb|$out|is version $version, the project is 9.9.9
not a package|$version|$version|$version|$site|$work/not-a.deb|$out|is not a Debian package
the server package|$version|$version|$version|$site|$server_deb|$out|not the desktop package
output inside the site sources|$version|$version|$version|$site|$deb|$sandbox/site/release|overlaps the site sources
output holding the built site|$version|$version|$version|$site|$deb|$(dirname "$dist")|overlaps the built site
missing package|$version|$version|$version|$site|$work/none.deb|$out|does not exist
published version with other bytes|$version|$version|$version|$site|$work/other.deb|$out|is already published with other bytes
EOF
[ ! -e "$sandbox/site/release" ] || fail "a refused release created its folder"
echo "release: $version published with its real digest and taken by the updater"
