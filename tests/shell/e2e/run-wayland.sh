#!/usr/bin/env bash
# End to end in a headless Wayland session (wayland_cases.py): the build is installed into a
# temporary prefix that any user can read, and the session runs as an unprivileged user of its
# own, created here when missing, since sway refuses to run as root.
#   run-wayland.sh BIN FIXTURE [EDITOR…]
# BIN holds quillet and quillet-app (the build folder); FIXTURE is the Qt fixture editor.
set -uo pipefail

bin=$1 fixture=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quillet-wayland.XXXXXX)
trap 'rm -rf "$work"' EXIT

. "$here/headless-session.sh"
install_for_session
cp "$fixture" "$here/atspi_text.py" "$here/editor_cases.py" "$here/wayland_cases.py" "$here/gtk3_fixture.py" \
    "$work/tests/"
session_user
# A session and process group of their own, ended whole afterwards: what sway started too.
setsid "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR \
    HOME="$work/session/home" XDG_CONFIG_HOME="$work/session/home/.config" XDG_CACHE_HOME="$work/session/home/.cache" \
    XDG_DATA_HOME="$work/session/home/.local/share" dbus-run-session -- /usr/bin/python3 "$work/tests/wayland_cases.py" "$work/prefix" \
    "$work/tests/$(basename "$fixture")" "$work/session" "$@" &
end_session $!
