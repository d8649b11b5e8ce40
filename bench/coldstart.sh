#!/usr/bin/env bash
# Cold start of the installed build under Xvfb: seconds from exec to the home window mapped, and
# the resident memory 10 s after start with no device, over several runs, against a bare GTK
# window program started the same way. Each run has a fresh HOME; the first launch (version wipe)
# and later ones are measured apart.
#   bench/coldstart.sh [runs]        (needs build/ from scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install build --prefix "$work/prefix" >/dev/null
cc -O2 -o "$work/watch" bench/coldstart_watch.c -lX11
cc -O2 -o "$work/bare" bench/bare_window.c $(pkg-config --cflags --libs gtk+-3.0)

measure() {  # label, settle seconds, program: prints "seconds rss_kb" lines
    local label=$1 settle=$2 prog=$3
    for i in $(seq "$runs"); do
        rm -rf "$work/home"; mkdir -p "$work/home"
        if [ "$label" = later ]; then  # a launch after the first: the version is stored
            HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
                "$work/watch" MivoraAI 1 "$prog" >/dev/null 2>&1 || true
        fi
        HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
            "$work/watch" MivoraAI "$settle" "$prog" 2>/dev/null | tail -1
    done
}

median() {  # column of a "seconds rss_kb" file: median, min, max
    cut -d' ' -f"$2" "$1" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)], a[1], a[NR] }'
}

report() {  # label, file
    read -r t tmin tmax < <(median "$2" 1)
    read -r r _ _ < <(median "$2" 2)
    printf "%-22s start %.3f s (min %.3f, max %.3f)  rss after 10 s %.1f MB\n" \
        "$1" "$t" "$tmin" "$tmax" "$(echo "$r / 1024" | bc -l)"
}

# A desktop session has a session bus; the menu-bar item looks for its panel there.
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c "
    work='$work' runs=$runs
    $(declare -f measure)
    measure first 10 '$work/prefix/bin/mivora' > '$work/first'
    measure later 10 '$work/prefix/bin/mivora' > '$work/later'
    measure bare 10 '$work/bare' > '$work/bare.txt'
"
report "mivora, first launch" "$work/first"
report "mivora, later launch" "$work/later"
report "bare GTK window" "$work/bare.txt"
read -r ml _ _ < <(median "$work/later" 1)
read -r mb _ _ < <(median "$work/bare.txt" 1)
read -r rl _ _ < <(median "$work/later" 2)
read -r rb _ _ < <(median "$work/bare.txt" 2)
printf "ratio mivora (later launch) / bare: start %.2f, rss %.2f\n" \
    "$(echo "$ml / $mb" | bc -l)" "$(echo "$rl / $rb" | bc -l)"
