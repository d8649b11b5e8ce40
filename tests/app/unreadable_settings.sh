#!/bin/sh
# A settings file that is there but cannot be read (here a folder in its place, which stops root
# too): the launch's log file says which file and why, the start-at-login entry is neither
# written nor removed, and the file is left as it was.
app="$1"
. "$(dirname "$0")/wait.sh"
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/config/mivora/mivora.json" "$work/config/autostart"
printf '[Desktop Entry]\nName=kept\n' >"$work/config/autostart/mivora.desktop"
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" MIVORA_SERVICES_FILE="$work/services.json" \
    "$app" >"$work/out" 2>&1 &
pid=$!
fail() { cat "$work/out" "$work"/data/mivora/Log/*.log 2>/dev/null; echo "FAIL: $1"; exit 1; }
started() { cat "$work"/data/mivora/Log/*.log 2>/dev/null | grep -q "started"; }
wait_until $pid started || fail "application did not start"
log=$(ls "$work"/data/mivora/Log/PENDRA-*.log)
grep -q "settings file $work/config/mivora/mivora.json cannot be read (Is a directory)" "$log" ||
    fail "no line with the path and the reason in the launch's log file"
grep -q "start at login left as it is" "$log" || fail "start at login applied"
[ "$(cat "$work/config/autostart/mivora.desktop")" = "$(printf '[Desktop Entry]\nName=kept')" ] ||
    fail "autostart entry changed"
[ -d "$work/config/mivora/mivora.json" ] || fail "settings file replaced"
kill -TERM $pid
wait $pid || fail "exit status"
[ -d "$work/config/mivora/mivora.json" ] || fail "settings file replaced at exit"
