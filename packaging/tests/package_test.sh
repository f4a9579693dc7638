#!/usr/bin/env bash
# Unpacks both Debian packages (built by build_packages.sh) into a temporary
# root and checks their contents, units and maintainer scripts (and lintian's
# verdict where it is installed); then starts the unpacked backend as its user
# unit does with a fresh HOME and signs up through it, and opens it through
# the desktop entry's launcher where no user session answers, for two users:
# each gets a backend of their own on a port of their own, everything under
# their homes is private, and what the maintainer scripts do on an upgrade
# and a removal is done to these backends. Nothing is installed on the machine.
#   package_test.sh PACKAGES_DIR
# Environment: QUILLARY_VERSION, QUILLARY_PUBLISHABLE_KEY, QUILLARY_ADMIN_ID,
# QUILLARY_ADMIN_EMAIL, QUILLARY_APP_ID.
set -euo pipefail
packages=$(readlink -f "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillary-package.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ ! -x "${root:-}/usr/lib/quillary/quillary-launch" ] || "$root/usr/lib/quillary/quillary-launch" --stop-all || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits (up to 20 s) for a file to appear or a URL to answer.
wait_file() { for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.1; done; fail "no $1"; }
wait_url() { curl -s -o /dev/null --retry 40 --retry-delay 0 --retry-max-time 20 --retry-connrefused "$1" || fail "nothing answers at $1"; }
elf_is_stripped() { ! readelf -S "$1" | grep -qE '\.symtab|\.debug_info'; }
# Signs up (or, with "token?grant_type=password", signs in) EMAIL through the
# backend at URL; prints the answer's status.
account() { # URL EMAIL [PATH]
  curl -s -o "$work/account.json" -w '%{http_code}' -X POST "$1/auth/v1/${3:-signup}" \
    -H "apikey: $QUILLARY_PUBLISHABLE_KEY" -H 'Content-Type: application/json' \
    --data "{\"email\":\"$2\",\"password\":\"a-long-password-1\"}"
}
sign_up() { account "$1" maker@example.com; }
# The port a user's launcher chose, from the settings it keeps.
user_port() { sed -n 's/^QUILLARY_BACKEND_LISTEN=127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1/.config/quillary/backend.env"; }
# The executable a process runs, as /proc shows it.
exe_of() { readlink "/proc/$1/exe" 2>/dev/null || true; }

desktop_deb="$packages/quillary_${QUILLARY_VERSION}_$(dpkg --print-architecture).deb"
server_deb="$packages/quillary-server_${QUILLARY_VERSION}_$(dpkg --print-architecture).deb"
if [ ! -f "$desktop_deb" ] || [ ! -f "$server_deb" ]; then
  ls "$packages"
  fail "the two packages were not built"
fi

# --- lintian, where the machine has it: nothing at error or warning level
# (each remaining tag is overridden in the package with its reason)
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning --tag-display-limit 0 "$desktop_deb" "$server_deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log"
    fail "lintian finds errors or warnings"
  fi
else
  echo "note: no lintian on this machine; the packages are not linted"
fi

# --- the desktop package
root="$work/desktop"
dpkg-deb -x "$desktop_deb" "$root"
dpkg-deb -e "$desktop_deb" "$work/desktop-control"
for f in usr/bin/quillary usr/bin/quillary-backend usr/lib/quillary/libquillary-bridge.so \
  usr/lib/quillary/quillary-launch usr/lib/systemd/user/quillary-backend.service \
  "usr/share/applications/$QUILLARY_APP_ID.desktop" "usr/share/icons/hicolor/256x256/apps/$QUILLARY_APP_ID.png" \
  usr/share/doc/quillary/copyright usr/share/doc/quillary/changelog.gz; do
  [ -e "$root/$f" ] || fail "the desktop package lacks /$f"
done
for f in usr/bin/quillary usr/bin/quillary-backend usr/lib/quillary/libquillary-bridge.so; do
  elf_is_stripped "$root/$f" || fail "/$f is not stripped"
done
depends=$(dpkg-deb -f "$desktop_deb" Depends)
for lib in libwebkit2gtk-4.1-0 libsqlite3-0 libpq5 libsodium23 libcpp-httplib0.11 xdg-utils; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$desktop_deb" Conflicts)" = quillary-server ] || fail "the desktop package does not conflict with the server"
grep -q '^Maintainer: .* <.*@.*>$' <(dpkg-deb -f "$desktop_deb" Maintainer | sed 's/^/Maintainer: /') ||
  fail "the maintainer has no e-mail address: $(dpkg-deb -f "$desktop_deb" Maintainer)"
zcat "$root/usr/share/doc/quillary/changelog.gz" | head -1 | grep -qF "quillary ($QUILLARY_VERSION)" ||
  fail "the changelog does not begin with this version"
grep -qx "Exec=/usr/lib/quillary/quillary-launch" "$root/usr/share/applications/$QUILLARY_APP_ID.desktop" ||
  fail "the desktop entry does not open the launcher"
[ -z "$(find "$root" -name '*.socket')" ] || fail "the package still listens on one address for everybody"
grep -qx 'EnvironmentFile=%E/quillary/backend.env' "$root/usr/lib/systemd/user/quillary-backend.service" ||
  fail "the user unit does not read the user's own address"
exec_line=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/user/quillary-backend.service")
expected="/usr/bin/quillary-backend serve --publishable-key $QUILLARY_PUBLISHABLE_KEY --admin-id $QUILLARY_ADMIN_ID --admin-email $QUILLARY_ADMIN_EMAIL --test-checkout"
[ "$exec_line" = "$expected" ] || fail "ExecStart is \"$exec_line\", not \"$expected\""
for script in postinst prerm postrm; do
  [ -x "$work/desktop-control/$script" ] || fail "no $script in the desktop package"
  sh -n "$work/desktop-control/$script"
done
grep -q 'deb-systemd-invoke --user restart quillary-backend.service' "$work/desktop-control/postinst" ||
  fail "an upgrade restarts no user unit"
grep -q 'quillary-launch --restart-replaced' "$work/desktop-control/postinst" || fail "an upgrade restarts no launcher backend"
grep -q 'deb-systemd-invoke --user stop quillary-backend.service' "$work/desktop-control/prerm" || fail "removal stops no user unit"
grep -q 'quillary-launch --stop-all' "$work/desktop-control/prerm" || fail "removal stops no launcher backend"
if grep -qE 'rm -[a-z]*r|[$]HOME|/home' "$work"/desktop-control/{postinst,prerm,postrm}; then
  fail "a maintainer script touches users' folders"
fi
if command -v shellcheck >/dev/null; then
  shellcheck -s sh "$work"/desktop-control/{postinst,prerm,postrm}
  shellcheck -s bash "$root/usr/lib/quillary/quillary-launch"
fi

# The unit as systemd reads it; the executable it names is the unpacked one.
if command -v systemd-analyze >/dev/null; then
  units="$work/units"
  mkdir -p "$units"
  sed "s|/usr/bin/quillary-backend|$root/usr/bin/quillary-backend|" \
    "$root/usr/lib/systemd/user/quillary-backend.service" >"$units/quillary-backend.service"
  if ! SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$units/quillary-backend.service" \
    >"$work/verify.log" 2>&1 || grep -q quillary "$work/verify.log"; then
    cat "$work/verify.log"
    fail "systemd-analyze verify complains about the user unit"
  fi
else
  echo "note: no systemd-analyze on this machine; the unit files are not verified"
fi

# --- the unpacked backend started as the user unit starts it, fresh HOME
home="$work/home"
mkdir -p "$home"
read -r -a argv <<<"$exec_line"
argv[0]="$root${argv[0]}"
env -i PATH=/usr/bin:/bin HOME="$home" QUILLARY_BACKEND_LISTEN=127.0.0.1:0 "${argv[@]}" >"$work/backend.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q 'listening on' "$work/backend.log" && break; sleep 0.1; done
url=$(sed -n 's/^quillary-backend listening on //p' "$work/backend.log")
url=${url%/}
[ -n "$url" ] || fail "the unit's backend did not start: $(cat "$work/backend.log")"
status=$(sign_up "$url")
[ "$status" = 200 ] || fail "sign-up through the unpacked backend answered $status: $(cat "$work/account.json")"
data="$home/.local/share/quillary-backend"
[ -s "$data/quillary.db" ] || fail "no database in $data"
[ -s "$data/jwt-secret" ] || fail "no signing key in $data"
kill "${pids[0]}"
wait "${pids[0]}" || fail "the backend did not stop cleanly on SIGTERM"
pids=()

# --- without a user session: the launcher starts a keeper that runs the
# backend, on a port of the user's own, and hands that address to the window
# (a stand-in here that says what it was given: the real one needs a display).
mkdir -p "$work/nosession"
printf '#!/bin/sh\nexit 1\n' >"$work/nosession/systemctl"
chmod +x "$work/nosession/systemctl"
# shellcheck disable=SC2016 # expanded by the stand-in
printf '#!/bin/sh\necho "window on $QUILLARY_BACKEND_URL"\n' >"$root/usr/bin/quillary"
launcher="$root/usr/lib/quillary/quillary-launch"
# The second user: another account where this runs as root, else another home.
other=()
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
  other=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  chmod 0755 "$work" "$root"
fi
launch() { # HOME [AS...]
  local home=$1
  shift
  "$@" env -i PATH="$work/nosession:/usr/bin:/bin" HOME="$home" "$launcher" 2>&1
}
home_a="$work/home-a"
home_b="$work/home-b"
mkdir -p "$home_a" "$home_b"
[ ${#other[@]} = 0 ] || chown nobody: "$home_b"
out_a=$(launch "$home_a") || fail "the launcher failed: $out_a"
out_b=$(launch "$home_b" "${other[@]}") || fail "the second user's launcher failed: $out_b"
port_a=$(user_port "$home_a")
port_b=$(user_port "$home_b")
if [ -z "$port_a" ] || [ -z "$port_b" ]; then fail "the launcher kept no port"; fi
[ "$port_a" != "$port_b" ] || fail "two users share the port $port_a"
[ "$out_a" = "window on http://127.0.0.1:$port_a" ] || fail "the window was not handed the user's backend: $out_a"
[ "$out_b" = "window on http://127.0.0.1:$port_b" ] || fail "the window was not handed the second user's backend: $out_b"
wait_url "http://127.0.0.1:$port_a/auth/v1/health"
wait_url "http://127.0.0.1:$port_b/auth/v1/health"
[ "$(account "http://127.0.0.1:$port_a" a@example.com)" = 200 ] || fail "no sign-up through the first user's backend"
[ "$(account "http://127.0.0.1:$port_b" b@example.com)" = 200 ] || fail "no sign-up through the second user's backend"
[ "$(account "http://127.0.0.1:$port_b" a@example.com 'token?grant_type=password')" != 200 ] ||
  fail "the first user's account is in the second user's backend"
[ -s "$home_b/.local/share/quillary-backend/quillary.db" ] || fail "the second user's data is not in their home"
# A second launch finds the user's backend answering and starts no other.
[ "$(launch "$home_a")" = "window on http://127.0.0.1:$port_a" ] || fail "a second launch chose another address"
[ "$(grep -c 'listening on' "$home_a/.local/state/quillary/backend.log")" = 1 ] || fail "a second launch started another backend"

# Everything the launcher and the backend keep under a fresh home is private.
for h in "$home_a" "$home_b"; do
  open=$(find "$h" -mindepth 1 \( -type d ! -perm 0700 -o -type f ! -perm 0600 \) -printf '%m %P\n')
  [ -z "$open" ] || fail "open to others under ${h##*/}: $open"
done

# An upgrade (the new executable in place of the running one, then what
# postinst runs): each keeper starts the new executable, on the same port
# with the same data.
keeper=$(cat "$home_a/.local/state/quillary/backend.pid")
[ "$(tr '\0' ' ' <"/proc/$keeper/cmdline")" = "/bin/bash $launcher --keep-backend " ] || fail "no keeper runs the backend"
backend="$root/usr/bin/quillary-backend"
cp -p "$backend" "$backend.new"
mv -f "$backend.new" "$backend"
"$launcher" --restart-replaced
for _ in $(seq 200); do
  replaced=$(for p in /proc/[0-9]*; do if [ "$(exe_of "${p#/proc/}")" = "$backend (deleted)" ]; then echo "$p"; fi; done)
  [ -z "$replaced" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port_a") 2>/dev/null && break
  sleep 0.1
done
[ -z "$replaced" ] || fail "a backend still runs the replaced executable"
wait_url "http://127.0.0.1:$port_a/auth/v1/health"
[ "$(account "http://127.0.0.1:$port_a" a@example.com 'token?grant_type=password')" = 200 ] ||
  fail "after the upgrade the first user's account is gone"
[ "$(grep -c 'listening on' "$home_a/.local/state/quillary/backend.log")" = 2 ] || fail "the keeper did not start the new backend"
kill -0 "$keeper" 2>/dev/null || fail "the keeper ended with the upgrade"

# A removal (what prerm runs): keepers and backends stop, nothing answers.
"$launcher" --stop-all
! kill -0 "$keeper" 2>/dev/null || fail "a keeper outlived the removal"
for port in "$port_a" "$port_b"; do
  ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "a backend still answers on $port after the removal"
done
for p in /proc/[0-9]*; do
  [ "$(exe_of "${p#/proc/}")" != "$backend" ] || fail "a backend still runs after the removal"
done

# --- the server package
sroot="$work/server"
dpkg-deb -x "$server_deb" "$sroot"
dpkg-deb -e "$server_deb" "$work/server-control"
for f in usr/bin/quillary-backend usr/lib/systemd/system/quillary-server.service etc/quillary/server.env \
  usr/share/doc/quillary-server/copyright usr/share/doc/quillary-server/changelog.gz; do
  [ -e "$sroot/$f" ] || fail "the server package lacks /$f"
done
[ ! -e "$sroot/usr/bin/quillary" ] || fail "the server package holds the window"
elf_is_stripped "$sroot/usr/bin/quillary-backend" || fail "the server's backend is not stripped"
grep -qx /etc/quillary/server.env "$work/server-control/conffiles" || fail "server.env is not a conffile"
grep -q adduser <<<"$(dpkg-deb -f "$server_deb" Depends)" || fail "the server package does not depend on adduser"
for script in postinst prerm postrm; do sh -n "$work/server-control/$script"; done
grep -q 'adduser --quiet --system' "$work/server-control/postinst" || fail "postinst creates no system user"
if grep -E '^[^#]*systemctl' "$work"/server-control/{postinst,prerm,postrm} | grep -v 'systemctl --system daemon-reload'; then
  fail "a maintainer script calls systemctl for more than reloading"
fi
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/bin/quillary-backend|$sroot/usr/bin/quillary-backend|; s|/etc/quillary|$sroot/etc/quillary|" \
    "$sroot/usr/lib/systemd/system/quillary-server.service" >"$work/units/quillary-server.service"
  if ! SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$work/units/quillary-server.service" \
    >"$work/verify-server.log" 2>&1 || grep -q quillary "$work/verify-server.log"; then
    cat "$work/verify-server.log"
    fail "systemd-analyze verify complains about the system unit"
  fi
fi
# Started as its unit starts it: the settings file's variables, data under the state directory.
(
  set -a
  # shellcheck disable=SC1091
  . "$sroot/etc/quillary/server.env"
  set +a
  export QUILLARY_BACKEND_LISTEN=127.0.0.1:0 QUILLARY_BACKEND_DATA="$work/var-lib-quillary"
  exec "$sroot/usr/bin/quillary-backend" serve
) >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q 'listening on' "$work/server.log" && break; sleep 0.1; done
url=$(sed -n 's/^quillary-backend listening on //p' "$work/server.log")
[ -n "$url" ] || fail "the server's backend did not start: $(cat "$work/server.log")"
[ "$(sign_up "$url")" = 200 ] || fail "sign-up through the server's backend failed: $(cat "$work/account.json")"
[ -s "$work/var-lib-quillary/jwt-secret" ] || fail "the server's data is not in its data folder"
echo "packages: both built, unpacked and started"
