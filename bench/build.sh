#!/usr/bin/env bash
# Builds the named targets in build-bench, configured with the benchmarks on first use; prints
# that folder. Used by the benches that run a program of their own.
#   bench/build.sh target...
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVORA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target "$@" >/dev/null
echo "$PWD/$build"
