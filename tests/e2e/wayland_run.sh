#!/usr/bin/env bash
# The real program on a headless Wayland compositor (run by scripts/with-weston):
# it paints its sign-in window, a second start exits 0 and raises the first,
# SIGTERM ends it with code 0, and nothing but the compositor's own seatless
# warnings reaches stderr.
set -u
build=$1
src=$2
fail() {
  echo "wayland run: $*" >&2
  for f in "$work"/first.err "$work"/second.err "$work"/service.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
[ "${GDK_BACKEND:-}" = wayland ] && [ -n "${WAYLAND_DISPLAY:-}" ] || { echo "not under with-weston" >&2; exit 1; }
work=$(mktemp -d /tmp/vx-wl-run.XXXXXX)
trap 'kill $spid $vpid 2>/dev/null; rm -rf "$work"' EXIT
spid=
vpid=

python3 "$src/devservice/devservice.py" --port 0 --state-dir "$work/service" >"$work/service.log" 2>&1 &
spid=$!
for _ in $(seq 1 200); do
  grep -q '^ready ' "$work/service.log" 2>/dev/null && break
  sleep 0.05
done
url=$(sed -n 's/^ready //p' "$work/service.log" | head -n1)
[ -n "$url" ] || fail "the stand-in service did not start"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" VANDRILEX_SERVICE_URL="$url" \
  VANDRILEX_CA_FILE="$work/service/ca.pem" VANDRILEX_FONTS_READY= VX_BENCH_MARK=1
mkdir -p "$HOME"

# Waits up to 20 s for a line in the first instance's stderr.
wait_for() {
  for _ in $(seq 1 400); do
    grep -qx "$1" "$work/first.err" 2>/dev/null && return 0
    kill -0 "$vpid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

"$build/vandrilex" 2>"$work/first.err" &
vpid=$!
wait_for "vandrilex: first paint" || fail "no first paint of the sign-in window"

"$build/vandrilex" 2>"$work/second.err"
rc=$?
[ $rc -eq 0 ] || fail "the second start exited with $rc"
[ -s "$work/second.err" ] && fail "the second start wrote to stderr"
wait_for "vandrilex: brought to front" || fail "the first instance was not raised"

kill -TERM "$vpid"
wait "$vpid"
rc=$?
vpid=
[ $rc -eq 0 ] || fail "SIGTERM ended the program with $rc"

# What a compositor without a seat makes the toolkit itself print at start-up
# (no keyboard for the accelerator mask), and the blank lines GLib puts before
# a message.
allowed='^$|Gdk-CRITICAL \*\*: [0-9:.]+: gdk_seat_get_keyboard: assertion .GDK_IS_SEAT \(seat\). failed$|^vandrilex: (first paint|brought to front)$'
others=$(grep -Ev "$allowed" "$work/first.err")
[ -z "$others" ] || fail "unexpected output on stderr: $others"
echo "wayland run: painted, raised, ended by SIGTERM"
