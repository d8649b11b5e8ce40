#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*Fuzz.cpp) into build-fuzz/ with clang, AddressSanitizer and
# UBSan, and runs them side by side for MIVORA_FUZZ_SECONDS seconds each (default 30), starting
# from the seeds in fuzz/corpus/<target>/. Any crash, sanitizer report, leak, timeout or memory
# blow-up fails the run; the input that caused it is left in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [target ...]   (default: every target)
#        scripts/fuzz.sh --build-only
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${MIVORA_FUZZ_SECONDS:-30}
phase=$SECONDS

# -O1 with line tables only: a quarter less build time than -O2 -g for a sixth fewer runs a
# second, and a finding's stack still names file and line.
flags="-O1 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DMIVORA_FUZZ=ON -DMIVORA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
echo "== fuzz build took $((SECONDS - phase)) s"
[ "${1:-}" != --build-only ] || exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*Fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

findings=build-fuzz/findings
rm -rf "$findings" build-fuzz/corpus
mkdir -p "$findings"
pids=()
for t in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the seeds in the repository are only read.
    mkdir -p "build-fuzz/corpus/$t" "fuzz/corpus/$t"
    "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/$t-" \
        "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$findings/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$findings/$t.log" \
            | grep -o '[0-9]*$') runs in ${seconds}s, no finding"
    else
        echo "fuzz $t: FINDING (log $findings/$t.log)"
        # From the first report on; the recommended dictionary printed at exit is noise here.
        sed -n '/ERROR\|runtime error\|^==[0-9]*==/,$p' "$findings/$t.log" | grep -v '# Uses:' | head -60
        status=1
    fi
done
exit $status
