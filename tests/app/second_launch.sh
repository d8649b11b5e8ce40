#!/bin/sh
# One instance per session: a second launch hands over to the running one, which brings its home
# window forward, and ends at once without a launch of its own. Needs a session bus, so the test
# makes a private one.
app="$1"
if [ -z "$MIVORA_IN_SESSION" ]; then
    MIVORA_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" "$app" >"$work/out" 2>&1 &
pid=$!
fail() { cat "$work/out" "$work"/data/mivora/Log/*.log "$work/second" 2>/dev/null; echo "FAIL: $1"; exit 1; }
i=0
until cat "$work"/data/mivora/Log/*.log 2>/dev/null | grep -q "started"; do
    i=$((i + 1))
    { [ $i -gt 150 ] || ! kill -0 $pid 2>/dev/null; } && fail "first instance did not start"
    sleep 0.1
done
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" timeout 30 "$app" >"$work/second" 2>&1 ||
    fail "second launch status $?"
i=0
until cat "$work"/data/mivora/Log/*.log | grep -q "opened again"; do
    i=$((i + 1))
    [ $i -gt 50 ] && fail "the running instance was not activated"
    sleep 0.1
done
[ "$(cat "$work"/data/mivora/Log/*.log | grep -c "started")" -eq 1 ] || fail "a second launch ran"
# A window that goes away while the tree is walked fails one query: ask again.
mapped=no
for _ in 1 2 3 4 5 6 7 8 9 10; do
    if xwininfo -root -tree 2>/dev/null | grep -q '"MivoraAI": ("mivora"'; then mapped=yes; break; fi
    sleep 0.2
done
[ $mapped = yes ] || fail "home window not mapped"
kill -TERM $pid
wait $pid || fail "exit status"
