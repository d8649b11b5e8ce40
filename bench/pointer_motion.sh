#!/usr/bin/env bash
# Processor time of the application's process while the pointer merely moves over the desktop,
# with selection translation's drag monitor installed (left presses and drags, mask 66) and, for
# comparison, with a monitor of left and right presses only. A driver process plays the moves
# through XTest at about 700 a second, as a mouse does; each round measures both monitors in
# turns on one private Xvfb. Prints each round, the medians and their ratio; fails when the drag
# monitor costs more than twice what the presses-only monitor costs.
#   bench/pointer_motion.sh [moves] [rounds]      (default 5000 moves, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bench/build.sh pointer_motion_bench)
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$build/pointer_motion_bench" "${1:-5000}" "${2:-3}"
