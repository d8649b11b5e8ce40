#!/usr/bin/env bash
# How long the main loop stalls while the selection-translate button reads a large selection
# that another GTK process owns, through the application's clipboard port, on a private Xvfb.
# Prints each read (bytes, seconds, longest stall) and the longest stall; a byte limit on the
# read would pay off when that exceeds 1 s.
#   bench/selection_transfer.sh [MiB] [rounds] [one-line: 0 or 1]   (default 10 MiB, 3, lines)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bench/build.sh selection_transfer_bench)
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$build/selection_transfer_bench" \
    "${1:-10}" "${2:-3}" "${3:-0}"
