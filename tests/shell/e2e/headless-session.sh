# Sourced by the headless desktop sessions' runners (run-wayland.sh, run-kde.sh), after they set
# `bin` (the build folder) and `work` (their temporary folder).

# Installs the build into "$work/prefix", which any user can read, and makes "$work/tests" and
# "$work/session".
install_for_session() {
    unset LD_LIBRARY_PATH
    if ! cmake --install "$bin" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
        cat "$work/install.log"
        echo "FAIL: the install failed"
        exit 1
    fi
    mkdir "$work/tests" "$work/session"
}

# Sets as_user to the command prefix that runs the session as an unprivileged user of its own,
# created here when missing (the desktops and their portals refuse a session of root); empty
# when not root.
session_user() {
    as_user=()
    chmod -R a+rX "$work"
    [ "$(id -u)" -eq 0 ] || return 0
    local user=quillet-e2e
    # Two tests may create it at once: the loser finds it made.
    id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$user" 2>/dev/null || id -u "$user" >/dev/null || exit 1
    chown "$user:" "$work/session"
    as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --)
}

# Waits for the session's process group, ends what is left of it and exits with its status.
end_session() {
    local group=$1 status
    wait "$group"
    status=$?
    kill -TERM -- "-$group" 2>/dev/null
    for _ in $(seq 40); do
        ps -e -o pgid=,stat= | awk -v group="$group" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }' ||
            exit "$status"
        sleep 0.05
    done
    kill -KILL -- "-$group" 2>/dev/null
    exit "$status"
}
