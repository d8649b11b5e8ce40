#!/bin/sh
# The launch on a real display with a fresh HOME: the version check writes to the first standard
# output, the launch's log file gets its first text and everything after it, the home window is
# mapped, the Bluetooth LE link is made before the USB link, and a page is painted.
app="$1"
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" MIVORA_SERVICES_FILE="$work/services.json" \
    "$app" >"$work/out" 2>&1 &
pid=$!
fail() { cat "$work/out" "$work"/data/mivora/Log/*.log 2>/dev/null; echo "FAIL: $1"; exit 1; }
i=0
until cat "$work"/data/mivora/Log/*.log 2>/dev/null | grep -q "started"; do
    i=$((i + 1))
    { [ $i -gt 150 ] || ! kill -0 $pid 2>/dev/null; } && fail "application did not start"
    sleep 0.1
done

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
i=0
until grep -q "USB link" "$log"; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "links not made"
    sleep 0.1
done
ble=$(grep -n "Bluetooth LE link" "$log" | head -1 | cut -d: -f1)
usb=$(grep -n "USB link" "$log" | head -1 | cut -d: -f1)
[ -n "$ble" ] && [ -n "$usb" ] && [ "$ble" -lt "$usb" ] || fail "links in order"
# A window that goes away while the tree is walked fails one query: ask again.
mapped=no
for _ in 1 2 3 4 5 6 7 8 9 10; do
    if xwininfo -root -tree 2>/dev/null | grep -q '"MivoraAI": ("mivora"'; then mapped=yes; break; fi
    sleep 0.2
done
[ $mapped = yes ] || fail "home window not mapped"
# The first page comes from the web engine's module, loaded once the window is up.
i=0
until grep -q "page painted" "$log"; do
    i=$((i + 1))
    { [ $i -gt 200 ] || ! kill -0 $pid 2>/dev/null; } && fail "no page painted"
    sleep 0.1
done

kill -TERM $pid
wait $pid || fail "exit status"
