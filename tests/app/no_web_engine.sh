#!/bin/sh
# A program without its web engine's module says so in its log and stops, as the dynamic loader
# does for a missing library, once the home window needs its first page; nothing crashes.
app="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$app" "$work/mivora"
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" MIVORA_SERVICES_FILE="$work/services.json" \
    timeout 60 "$work/mivora" >"$work/out" 2>&1
status=$?
fail() { cat "$work/out" "$work"/data/mivora/Log/*.log 2>/dev/null; echo "FAIL: $1"; exit 1; }
[ $status -eq 127 ] || fail "exit status $status"
cat "$work/out" "$work"/data/mivora/Log/*.log 2>/dev/null | grep -q "cannot load the web engine: .*libmivora-webkit.so" ||
    fail "no message"
