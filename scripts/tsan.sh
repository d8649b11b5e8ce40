#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer into build-tsan/ and runs every suite of them but the
# few named below, so no suite whose code starts a thread or hands work to one is forgotten: the
# dispatch facade (background queue, main-loop hand-off), the libsoup HTTP client and all that
# replies through it (page downloads, the server clock check, cloud requests, the cloud file and
# image archive work, mail), the firmware worker thread, the USB and Bluetooth LE links, audio
# capture and the recogniser services, read-aloud, the streaming dictation services over
# loopback, the settings store, the database, the log and the crash handler. The real PulseAudio
# and PocketSphinx threads run only in the integration tests, which this does not build. Two to
# three minutes on two cores after the build. The system libraries (GLib, libsoup, PulseAudio,
# ...) are not instrumented: what they do inside themselves is left out by scripts/tsan.supp.
# Any other report fails the run; the reports are left in build-tsan/tsan.log. The build is too
# long for the project's test command (.ci/run), so this stays a separate run.
# Usage: scripts/tsan.sh [gtest filter]   (default: every suite but those named below)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan -j "$(nproc)" --target unit_tests

skipped=(
    '*DeathTest*'  # they fork; slow under the sanitizer, which warns about it
    # Its forked child's stand-in handler lists a folder inside the signal, which is fine for
    # the test and flagged as signal-unsafe.
    'PZCrash.PreviousSignalHandlerRunsAfterTheReportAndTheReset'
    # Measures the peak memory of a parse, and the sanitizer's shadow memory counts in it.
    'JsonParse.MoreValuesThanTheLimitCountAsNotParsing'
)
filter="${1:-*}:-$(IFS=:; echo "${skipped[*]}")"

log=build-tsan/tsan.log
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp second_deadlock_stack=1 history_size=4 \
halt_on_error=0 exitcode=66 log_path=$PWD/build-tsan/tsan" \
MIVORA_RESOURCES="$PWD/resources" \
    build-tsan/unit_tests --gtest_filter="$filter" --gtest_brief=1 \
    && status=0 || status=$?
cat build-tsan/tsan.* >"$log" 2>/dev/null || true
rm -f build-tsan/tsan.[0-9]*
reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
echo "tsan: ${reports:-0} report(s), test status $status (details in $log)"
[ "$status" -eq 0 ] && [ "${reports:-0}" -eq 0 ]
