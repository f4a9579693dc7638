#!/usr/bin/env bash
# Unpacks both Debian packages (built by build_packages.sh) into a temporary
# root and checks their contents, units and maintainer scripts;
# then starts the unpacked backend as its unit does (with a passed listening
# socket and a fresh HOME), signs up through it, and opens it through the
# desktop entry's launcher where no user session answers. Nothing is
# installed on the machine.
#   package_test.sh PACKAGES_DIR SOCKET_ACTIVATE_HELPER
# Environment: QUILLARY_VERSION, QUILLARY_PUBLISHABLE_KEY, QUILLARY_ADMIN_ID,
# QUILLARY_ADMIN_EMAIL, QUILLARY_LOCAL_LISTEN, QUILLARY_APP_ID.
set -euo pipefail
packages=$(readlink -f "$1")
activate=$(readlink -f "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillary-package.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits (up to 20 s) for a file to appear or a URL to answer.
wait_file() { for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.1; done; fail "no $1"; }
wait_url() { curl -s -o /dev/null --retry 40 --retry-delay 0 --retry-max-time 20 --retry-connrefused "$1" || fail "nothing answers at $1"; }
elf_is_stripped() { ! readelf -S "$1" | grep -qE '\.symtab|\.debug_info'; }
# Signs up a fresh account through the backend at $1; prints the answer's status.
sign_up() {
  curl -s -o "$work/signup.json" -w '%{http_code}' -X POST "$1/auth/v1/signup" \
    -H "apikey: $QUILLARY_PUBLISHABLE_KEY" -H 'Content-Type: application/json' \
    --data '{"email":"maker@example.com","password":"a-long-password-1"}'
}

desktop_deb="$packages/quillary_${QUILLARY_VERSION}_$(dpkg --print-architecture).deb"
server_deb="$packages/quillary-server_${QUILLARY_VERSION}_$(dpkg --print-architecture).deb"
if [ ! -f "$desktop_deb" ] || [ ! -f "$server_deb" ]; then
  ls "$packages"
  fail "the two packages were not built"
fi

# --- the desktop package
root="$work/desktop"
dpkg-deb -x "$desktop_deb" "$root"
dpkg-deb -e "$desktop_deb" "$work/desktop-control"
for f in usr/bin/quillary usr/bin/quillary-backend usr/lib/quillary/libquillary-bridge.so \
  usr/lib/quillary/quillary-launch usr/lib/systemd/user/quillary-backend.socket \
  usr/lib/systemd/user/quillary-backend.service "usr/share/applications/$QUILLARY_APP_ID.desktop" \
  "usr/share/icons/hicolor/256x256/apps/$QUILLARY_APP_ID.png"; do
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
grep -qx "Exec=/usr/lib/quillary/quillary-launch" "$root/usr/share/applications/$QUILLARY_APP_ID.desktop" ||
  fail "the desktop entry does not open the launcher"
grep -qx "ListenStream=$QUILLARY_LOCAL_LISTEN" "$root/usr/lib/systemd/user/quillary-backend.socket" ||
  fail "the socket is not on the client's backend address $QUILLARY_LOCAL_LISTEN"
exec_line=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/user/quillary-backend.service")
expected="/usr/bin/quillary-backend serve --publishable-key $QUILLARY_PUBLISHABLE_KEY --admin-id $QUILLARY_ADMIN_ID --admin-email $QUILLARY_ADMIN_EMAIL --test-checkout"
[ "$exec_line" = "$expected" ] || fail "ExecStart is \"$exec_line\", not \"$expected\""
for script in postinst prerm postrm; do
  [ -x "$work/desktop-control/$script" ] || fail "no $script in the desktop package"
  sh -n "$work/desktop-control/$script"
done
grep -q 'systemctl --global enable quillary-backend.socket' "$work/desktop-control/postinst" || fail "postinst enables nothing"
grep -q 'try-restart quillary-backend.service' "$work/desktop-control/postinst" || fail "an upgrade restarts nothing"
grep -q 'systemctl --global disable quillary-backend.socket' "$work/desktop-control/prerm" || fail "prerm disables nothing"
if grep -qE 'rm -[a-z]*r|[$]HOME|/home' "$work"/desktop-control/{postinst,prerm,postrm}; then
  fail "a maintainer script touches users' folders"
fi
if command -v shellcheck >/dev/null; then
  shellcheck -s sh "$work"/desktop-control/{postinst,prerm,postrm}
  shellcheck -s bash "$root/usr/lib/quillary/quillary-launch"
fi

# The units as systemd reads them; the executable they name is the unpacked one.
if command -v systemd-analyze >/dev/null; then
  units="$work/units"
  mkdir -p "$units"
  for u in "$root"/usr/lib/systemd/user/*; do
    sed "s|/usr/bin/quillary-backend|$root/usr/bin/quillary-backend|" "$u" >"$units/${u##*/}"
  done
  if ! SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$units/quillary-backend.socket" \
    "$units/quillary-backend.service" >"$work/verify.log" 2>&1 || grep -q quillary "$work/verify.log"; then
    cat "$work/verify.log"
    fail "systemd-analyze verify complains about the user units"
  fi
else
  echo "note: no systemd-analyze on this machine; the unit files are not verified"
fi

# --- the unpacked backend started as the socket unit starts it, fresh HOME
home="$work/home"
mkdir -p "$home"
read -r -a argv <<<"$exec_line"
argv[0]="$root${argv[0]}"
env -i PATH=/usr/bin:/bin HOME="$home" "$activate" "$work/port" "${argv[@]}" >"$work/backend.log" 2>&1 &
pids+=($!)
wait_file "$work/port"
port=$(cat "$work/port")
wait_url "http://127.0.0.1:$port/auth/v1/health"
status=$(sign_up "http://127.0.0.1:$port")
[ "$status" = 200 ] || fail "sign-up through the unpacked backend answered $status: $(cat "$work/signup.json")"
data="$home/.local/share/quillary-backend"
[ -s "$data/quillary.db" ] || fail "no database in $data"
[ -s "$data/jwt-secret" ] || fail "no signing key in $data"
[ "$(stat -c %a "$data/jwt-secret")" = 600 ] || fail "the signing key is readable by others"
kill "${pids[0]}"
wait "${pids[0]}" || fail "the backend did not stop cleanly on SIGTERM"
pids=()

# --- without a user session: the launcher starts the backend itself. A copy
# on the free port just used; systemctl answers as it does with no session.
mkdir -p "$work/nosession"
printf '#!/bin/sh\nexit 1\n' >"$work/nosession/systemctl"
chmod +x "$work/nosession/systemctl"
sed "s/^port=.*/port=$port/" "$root/usr/lib/quillary/quillary-launch" >"$root/usr/lib/quillary/launch-test"
chmod +x "$root/usr/lib/quillary/launch-test"
# The window itself cannot open without a display; the launcher has done its part by then.
env -i PATH="$work/nosession:/usr/bin:/bin" HOME="$home" "$root/usr/lib/quillary/launch-test" >"$work/launch.log" 2>&1 || true
state="$home/.local/state/quillary"
wait_file "$state/backend.pid"
pids+=("$(cat "$state/backend.pid")")
wait_url "http://127.0.0.1:$port/auth/v1/health"
grep -q "cannot open the display" "$work/launch.log" || fail "the launcher did not go on to the window: $(cat "$work/launch.log")"
# The account made through the unit's backend is there: same data folder.
[ "$(sign_up "http://127.0.0.1:$port")" != 200 ] || fail "the launcher's backend does not use the same data"
# A second launch finds it answering and starts no other.
env -i PATH="$work/nosession:/usr/bin:/bin" HOME="$home" "$root/usr/lib/quillary/launch-test" >/dev/null 2>&1 || true
[ "$(grep -c 'listening on' "$state/backend.log")" = 1 ] || fail "a second launch started another backend"
kill "${pids[0]}"
pids=()

# --- the server package
sroot="$work/server"
dpkg-deb -x "$server_deb" "$sroot"
dpkg-deb -e "$server_deb" "$work/server-control"
for f in usr/bin/quillary-backend usr/lib/systemd/system/quillary-server.service etc/quillary/server.env; do
  [ -e "$sroot/$f" ] || fail "the server package lacks /$f"
done
[ ! -e "$sroot/usr/bin/quillary" ] || fail "the server package holds the window"
elf_is_stripped "$sroot/usr/bin/quillary-backend" || fail "the server's backend is not stripped"
grep -qx /etc/quillary/server.env "$work/server-control/conffiles" || fail "server.env is not a conffile"
grep -q adduser <<<"$(dpkg-deb -f "$server_deb" Depends)" || fail "the server package does not depend on adduser"
for script in postinst prerm postrm; do sh -n "$work/server-control/$script"; done
grep -q 'adduser --system' "$work/server-control/postinst" || fail "postinst creates no system user"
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
[ "$(sign_up "$url")" = 200 ] || fail "sign-up through the server's backend failed: $(cat "$work/signup.json")"
[ -s "$work/var-lib-quillary/jwt-secret" ] || fail "the server's data is not in its data folder"
echo "packages: both built, unpacked and started"
