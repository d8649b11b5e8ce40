# Sourced by the launch tests. wait_until PID COMMAND...: runs COMMAND until it succeeds and
# answers its last status. It gives up once process PID (empty for none) has ended, or after a
# minute: a loaded machine starts a GTK program slowly, and a passing run never waits that long.
wait_until() {
    watched=$1
    shift
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -gt 600 ] && return 1
        if [ -n "$watched" ] && ! kill -0 "$watched" 2>/dev/null; then
            "$@"
            return
        fi
        sleep 0.1
    done
}
