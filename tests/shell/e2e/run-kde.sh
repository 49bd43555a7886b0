#!/usr/bin/env bash
# End to end in a headless KDE Plasma session (kde_cases.py): the build is installed into a
# temporary prefix that any user can read, and the session runs as an unprivileged user of its
# own, created here when missing, since KDE's services and the portal refuse a session of root.
#   run-kde.sh BIN FIXTURE
# BIN holds quillet and quillet-app (the build folder); FIXTURE is the Qt fixture editor.
set -uo pipefail

bin=$1 fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quillet-kde.XXXXXX)
trap 'rm -rf "$work"' EXIT

kwin=$(command -v kwin_wayland) || { echo "FAIL: kwin_wayland is not installed (scripts/setup installs it)"; exit 1; }
. "$here/headless-session.sh"
install_for_session
cp "$fixture" "$here/atspi_text.py" "$here/editor_cases.py" "$here/kde_cases.py" "$here/kwin_keyboard.py" \
    "$work/tests/"
# KWin takes a file capability (to raise its own limits), which a container refuses to grant:
# a copy without it runs anywhere and is still named kwin_wayland, as KWin wants.
cp "$kwin" "$work/tests/kwin_wayland"
session_user
# A session and process group of their own, ended whole afterwards: what the bus and KWin
# started too.
setsid "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR \
    dbus-run-session -- /usr/bin/python3 "$work/tests/kde_cases.py" "$work/prefix" \
    "$work/tests/$(basename "$fixture")" "$work/tests/kwin_wayland" "$work/session" &
end_session $!
