#!/bin/sh
# The launch on a real display with a fresh HOME: the version check writes to the first standard
# output, the launch's log file gets its first text and everything after it, the home window is
# mapped, the Bluetooth LE link is made before the USB link, and a page is painted.
app="$1"
. "$(dirname "$0")/wait.sh"
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" MIVORA_SERVICES_FILE="$work/services.json" \
    "$app" >"$work/out" 2>&1 &
pid=$!
fail() { cat "$work/out" "$work"/data/mivora/Log/*.log 2>/dev/null; echo "FAIL: $1"; exit 1; }
started() { cat "$work"/data/mivora/Log/*.log 2>/dev/null | grep -q "started"; }
wait_until $pid started || fail "application did not start"

set -- "$work"/data/mivora/Log/PENDRA-*.log
[ $# -eq 1 ] || fail "expected one log file"
basename "$1" | grep -Eq '^PENDRA-[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.log$' ||
    fail "log file name"
log="$1"
[ "$(head -c 14 "$log")" = "macOS 日志" ] || fail "first text"
[ "$(sed -n 2p "$log")" = "" ] || fail "two line feeds after the first text"
grep -q "检测到新版本 .* > 无，清理缓存" "$work/out" || fail "version check on the first output"
grep -q "检测到新版本" "$log" && fail "version check line in the log file"
# The links come after the cloud requests of the launch have answered (here: not configured).
wait_until $pid grep -q "USB link" "$log" || fail "links not made"
ble=$(grep -n "Bluetooth LE link" "$log" | head -1 | cut -d: -f1)
usb=$(grep -n "USB link" "$log" | head -1 | cut -d: -f1)
[ -n "$ble" ] && [ -n "$usb" ] && [ "$ble" -lt "$usb" ] || fail "links in order"
# A window that goes away while the tree is walked fails one query: ask again.
mapped() { xwininfo -root -tree 2>/dev/null | grep -q '"MivoraAI": ("mivora"'; }
wait_until $pid mapped || fail "home window not mapped"
# The first page comes from the web engine's module, loaded once the window is up.
wait_until $pid grep -q "page painted" "$log" || fail "no page painted"

kill -TERM $pid
wait $pid || fail "exit status"
