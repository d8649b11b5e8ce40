#!/bin/sh
# One instance per session: a second launch hands over to the running one, which brings its home
# window forward, and ends at once without a launch of its own. Needs a session bus, so the test
# makes a private one.
app="$1"
if [ -z "$MIVORA_IN_SESSION" ]; then
    MIVORA_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/wait.sh"
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" "$app" >"$work/out" 2>&1 &
pid=$!
fail() { cat "$work/out" "$work"/data/mivora/Log/*.log "$work/second" 2>/dev/null; echo "FAIL: $1"; exit 1; }
said() { cat "$work"/data/mivora/Log/*.log 2>/dev/null | grep -q "$1"; }
wait_until $pid said "started" || fail "first instance did not start"
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" timeout 60 "$app" >"$work/second" 2>&1 ||
    fail "second launch status $?"
wait_until $pid said "opened again" || fail "the running instance was not activated"
[ "$(cat "$work"/data/mivora/Log/*.log | grep -c "started")" -eq 1 ] || fail "a second launch ran"
# A window that goes away while the tree is walked fails one query: ask again.
mapped() { xwininfo -root -tree 2>/dev/null | grep -q '"MivoraAI": ("mivora"'; }
wait_until $pid mapped || fail "home window not mapped"
kill -TERM $pid
wait $pid || fail "exit status"
