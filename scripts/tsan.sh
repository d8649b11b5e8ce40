#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer into build-tsan/ and runs the ones whose code starts
# threads: the dispatch facade's background queue, the USB and Bluetooth LE links, audio capture,
# the offline recogniser and read-aloud, the speech services, the streaming dictation services
# over loopback, the firmware roads, the settings store and the database. The system libraries
# (GLib, libsoup, PulseAudio, PocketSphinx, ...) are not instrumented: reports that lie wholly
# inside them are suppressed by scripts/tsan.supp. Any other report fails the run; the reports
# are left in build-tsan/tsan.log.
# Usage: scripts/tsan.sh [gtest filter]   (default: the tests named below)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan -j "$(nproc)" --target unit_tests

suites=(GLibDispatch ManualDispatch UsbManager UsbDeviceProperties BluetoothService
    HXAudioQueueCapture CaptureFixture HXSystemAsrService SpeechDispatcherSynthesizer
    AudioAsrSuperService AudioMonitorServiceManger MicrosoftAsrServices SessionFixture
    HXiFlyWebApiAsrService HXAIUIWebApiAsrService StreamingLoopback WebSocketClient
    FirmwareRoads UserDefaults GDMSqliteOperation LanguageMangerTest)
filter=${1:-$(printf '%s.*:' "${suites[@]}")}

log=build-tsan/tsan.log
# Death tests fork: under ThreadSanitizer they are slow and warn about it, so they stay out.
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp second_deadlock_stack=1 history_size=4 \
halt_on_error=0 exitcode=66 log_path=$PWD/build-tsan/tsan" \
MIVORA_RESOURCES="$PWD/resources" \
    build-tsan/unit_tests --gtest_filter="${filter%:}:-*DeathTest*" --gtest_brief=1 \
    && status=0 || status=$?
cat build-tsan/tsan.* >"$log" 2>/dev/null || true
rm -f build-tsan/tsan.[0-9]*
reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
echo "tsan: ${reports:-0} report(s), test status $status (details in $log)"
[ "$status" -eq 0 ] && [ "${reports:-0}" -eq 0 ]
