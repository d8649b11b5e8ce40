#!/bin/sh
# Starts the application on the current display, stops it with SIGTERM and SIGINT, and expects a
# clean exit and the start line each time. Standard output is not a terminal here, so after the
# version check everything goes to the launch's log file.
app="$1"
. "$(dirname "$0")/wait.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started() { cat "$work"/data/mivora/Log/*.log 2>/dev/null | grep -q "started"; }
for sig in TERM INT; do
    rm -rf "$work/data/mivora/Log"
    HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" "$app" >"$work/out" 2>&1 &
    pid=$!
    if ! wait_until $pid started; then
        cat "$work/out" "$work"/data/mivora/Log/*.log; echo "application did not start"; exit 1
    fi
    kill -$sig $pid
    wait $pid
    status=$?
    cat "$work/out" "$work"/data/mivora/Log/*.log
    [ "$status" -eq 0 ] || { echo "exit status $status after SIG$sig"; exit 1; }
    cat "$work"/data/mivora/Log/*.log | grep -q '\[第[0-9]*行\] MivoraAI .* started' ||
        { echo "no start line"; exit 1; }
done
