#!/bin/sh
# A second launch with the same settings asks the running copy to come forward and ends; the
# first keeps running. Once the first has stopped, a new launch starts normally. After its start
# a copy writes to its launch's log file, so both are searched.
app="$1"
. "$(dirname "$0")/wait.sh"
work=$(mktemp -d)
first=
trap '[ -n "$first" ] && kill $first 2>/dev/null; rm -rf "$work"' EXIT
set -- env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" "$app"  # env execs: $! is the app
said() { cat "$work"/out-* "$work"/data/mivora/Log/*.log 2>/dev/null | grep -c "$1"; }
seen() { [ "$(said "$1")" -ge "$2" ]; }
wait_for() {  # text count
    wait_until "" seen "$1" "$2" ||
        { cat "$work"/out-* "$work"/data/mivora/Log/*.log; echo "no '$1'"; return 1; }
}

"$@" >"$work/out-first" 2>&1 &
first=$!
wait_for "MivoraAI .* started" 1 || exit 1

"$@" >"$work/out-second" 2>&1
status=$?
cat "$work/out-second"
[ "$status" -eq 0 ] || { echo "second launch ended with $status"; exit 1; }
grep -q "already running" "$work/out-second" || { echo "second launch did not say so"; exit 1; }
wait_for "come forward" 1 || exit 1
kill -0 $first || { echo "first copy ended"; exit 1; }
[ "$(said "MivoraAI .* started")" -eq 1 ] || { echo "a second copy started"; exit 1; }

kill -TERM $first
wait $first
first=
"$@" >"$work/out-third" 2>&1 &
third=$!
wait_for "MivoraAI .* started" 2 || { kill $third; exit 1; }
kill -TERM $third
wait $third
