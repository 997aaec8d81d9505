#!/usr/bin/env bash
# Runs a python script of this folder on a private session bus with its own
# accessibility bus, on a private Xvfb: run.sh SCRIPT ARGS...
# Exits 77 (skipped) only when the accessibility bus cannot be had.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
py=/usr/bin/python3  # the system's, which has the AT-SPI bindings
launcher=/usr/libexec/at-spi-bus-launcher

skip() { echo "a11y: skipped: $*" >&2; exit 77; }
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (package dbus)"
[ -x "$launcher" ] || skip "at-spi-bus-launcher is not installed (package at-spi2-core)"
"$py" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

if [ "${VX_A11Y_INNER:-}" != 1 ]; then
  export VX_A11Y_INNER=1
  exec dbus-run-session -- "$root/scripts/with-xvfb" bash "$0" "$@"
fi

# Asking org.a11y.Bus for its address starts at-spi-bus-launcher on this
# session bus; the toolkit's bridge finds the same bus, and the registry is
# started on it when first asked for.
ok=0
for _ in $(seq 1 100); do
  if addr=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
              --method org.a11y.Bus.GetAddress 2>/dev/null) && [ -n "$addr" ]; then ok=1; break; fi
  sleep 0.05
done
[ $ok = 1 ] || skip "the accessibility bus did not start"
unset NO_AT_BRIDGE GTK_MODULES
export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
"$py" "$@"
