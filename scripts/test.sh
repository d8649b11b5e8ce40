#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: unit tests, display tests under Xvfb, and the
# unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target
# for MIVORA_FUZZ_SECONDS seconds (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --sanitize

jobs=$(nproc)
echo "== unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest -L unit -E '^app_' --output-on-failure -j "$jobs")

echo "== all tests"
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs"

echo "== fuzz targets, ${MIVORA_FUZZ_SECONDS:-30} s each"
cd ..
scripts/fuzz.sh
