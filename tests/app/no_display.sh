#!/bin/sh
# Without a display the application must say why and fail.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" 2>&1)
status=$?
echo "$out"
[ "$status" -ne 0 ] || { echo "expected a non-zero status"; exit 1; }
echo "$out" | grep -q "needs an X11 display" || { echo "expected the display message"; exit 1; }
