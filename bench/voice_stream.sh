#!/usr/bin/env bash
# Processor time of a held voice key streaming mSBC speech over the Bluetooth LE link with live
# offline recognition: the application under Xvfb with a fresh HOME and English dictation, a mouse
# on a private system bus, and beside it in the same run the recogniser alone on the same audio.
# Prints the figures; fails when everything outside the application's recogniser costs more than
# half of what the recogniser alone costs.
#   bench/voice_stream.sh [seconds]       (default 30)
#   MIVORA_PERF=1 bench/voice_stream.sh   also writes a profile of the application (perf) to
#                                         build-bench/perf-voice-stream.txt (MIVORA_PERF_CALLS=dwarf for
#                                         stacks through libraries built without frame pointers)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --inside ]; then  # on the X server that xvfb-run started
    HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_CACHE_HOME="$work/cache" MIVORA_SERVICES_FILE="$work/services.json" \
        DBUS_SYSTEM_BUS_ADDRESS="$address" "$build/mivora" >"$work/out" 2>&1 &
    app=$!
    if [ "${MIVORA_PERF:-0}" = 1 ]; then
        # From the press (about 5 s in) to shortly before the release.
        (sleep 8
         perf record -F 499 --call-graph "${MIVORA_PERF_CALLS:-fp}" -p "$app" -o "$work/perf.data" \
             -- sleep $((seconds - 4)) >/dev/null 2>&1
         perf report -i "$work/perf.data" --no-children --percent-limit 1 --stdio 2>/dev/null |
             grep -v '^$' | head -200 >"$build/perf-voice-stream.txt") &
    fi
    status=0
    "$build/voice_stream_mouse" "$address" "$app" "$seconds" || status=$?
    wait %2 2>/dev/null || true
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    exit "$status"
fi

seconds=${1:-30}
build=build-bench
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVORA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target mivora voice_stream_mouse >/dev/null

work=$(mktemp -d)
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
address=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
trap 'kill "$bus_pid" 2>/dev/null; [ -n "${MIVORA_KEEP:-}" ] || rm -rf "$work"' EXIT

mkdir -p "$work/config/mivora"
# English dictation, and this version already stored, so the first launch's wipe keeps the setting.
version=$(sed -n 's/^project(mivora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
echo "{\"audioLanguageIndexKey\": \"en\", \"kStoredVersionKey\": \"$version\"}" \
    >"$work/config/mivora/mivora.json"

export work build address seconds
status=0
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" --inside || status=$?
[ "${MIVORA_PERF:-0}" = 1 ] && echo "profile: $build/perf-voice-stream.txt"
if [ "$status" = 2 ]; then
    echo "the session did not run; the application's log:"
    tail -40 "$work"/data/mivora/Log/*.log 2>/dev/null || cat "$work/out"
fi
exit "$status"
