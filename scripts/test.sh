#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: unit tests, display tests under Xvfb,
# integration tests against helpers started here, the unit tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for
# MIVORA_FUZZ_SECONDS seconds (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase prints how long it took, so a slow run shows where its time went.
start=$SECONDS
phase=$SECONDS
took() { echo "== $1 took $((SECONDS - phase)) s"; phase=$SECONDS; }
scripts/setup.sh
took "set-up and build"

# The sanitizer tree, then the fuzz targets, build at the lowest priority beside the plain test
# runs, on what those leave idle (the display tests run one at a time, mostly waiting). Each is
# waited for where it is needed; scripts/fuzz.sh at the end finishes its build, showing any error.
mkdir -p build-asan
setsid nice -n 19 scripts/setup.sh --sanitize >build-asan/build.log 2>&1 &
asan_build=$!
setsid nice -n 19 bash -c "while kill -0 $asan_build 2>/dev/null; do sleep 2; done
    exec scripts/fuzz.sh --build-only" >/dev/null 2>&1 &
fuzz_build=$!
bus_pid=
trap 'kill -- -"$asan_build" -"$fuzz_build" $bus_pid 2>/dev/null || true' EXIT
jobs=$(nproc)

echo "== private D-Bus bus for the integration tests (a fake BlueZ owns org.bluez there)"
# Only the tests that ask for it use it as their system bus; every other test keeps its own.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
MIVORA_TEST_SYSTEM_BUS=$(sed -n 1p <<<"$bus")
export MIVORA_TEST_SYSTEM_BUS
bus_pid=$(sed -n 2p <<<"$bus")

echo "== all tests"
# Display tests share one X server and some of them type or take the keyboard focus: they run one
# at a time so none steals another's keys.
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c \
    "ctest --output-on-failure -LE gui -j $jobs && echo \"== tests without display took \$SECONDS s\" &&
     s=\$SECONDS && ctest --output-on-failure -L gui && echo \"== display tests took \$((SECONDS - s)) s\"")
took "all tests"

echo "== sanitizer build of the unit tests"
wait "$asan_build" || { tail -n 60 build-asan/build.log; echo "FAILED: the sanitizer build" >&2; exit 1; }
took "rest of the sanitizer build"

echo "== unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
# One process per test suite, gtest's own way, with the leak check at each process's end: a
# sanitizer program takes about a second to start, which, one process per test, was most of this
# phase. The run below still starts every test in a process of its own.
resources=$PWD/build-asan/resources
(cd build-asan && ./unit_tests --gtest_list_tests | sed -n 's/^\([^ #][^ ]*\.\).*/\1*/p' |
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 MIVORA_RESOURCES="$resources" \
    xargs -P "$jobs" -I{} sh -c 'out=$(./unit_tests --gtest_filter="$1" 2>&1) ||
        { printf "%s\nFAILED: the tests of %s\n" "$out" "$1" >&2; exit 1; }
        printf "%s\n" "$out" | grep "^\[  PASSED  \]"' sh {} |
    awk '{ n += $4; s++ } END { print n " tests in " s " suites passed" }')
took "unit tests with the sanitizers"

echo "== fuzz targets, ${MIVORA_FUZZ_SECONDS:-30} s each"
wait "$fuzz_build" || true
scripts/fuzz.sh
took "fuzz build and run"
echo "== whole run took $((SECONDS - start)) s"
