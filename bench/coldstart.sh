#!/usr/bin/env bash
# Cold start of the installed build under Xvfb, measured side by side in one run against a bare
# GTK window program started the same way and, when given, an older build (BASELINE, a build
# folder or an install prefix):
#   mapped    seconds from exec to the home window mapped;
#   drawn     seconds from exec to the first drawing into it (its band and background);
#   painted   seconds from exec to the first page painted (the launch log's "page painted": the
#             first frame a web view drew after its page finished loading);
#   main private  the main process's Private_Clean + Private_Dirty (smaps_rollup) 10 s after
#             start with no device: its own heap, stacks and data, plus the pages of libraries
#             that no other process maps (under Xvfb Mesa's libLLVM can be one of them);
#   PSS all   the summed Pss of the main process and every process below it (the web engine's
#             web, network and sandbox processes) 10 s after start: private pages whole, shared
#             pages (libraries, shared memory) divided among the processes that map them.
#             Of it, "files" is the part in file pages (Pss_File: the code and data of shared
#             libraries such as the web engine, GTK and Mesa, and mapped fonts and caches) and "own"
#             the rest (heaps, stacks, shared memory): what the application itself allocated.
# Each run has a fresh HOME; the first launch (version wipe) and later ones are measured apart.
# The programs take turns within a run, so a busy machine weighs on all of them alike.
#   [BASELINE=../old/build] bench/coldstart.sh [runs]     (needs build/ from scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

install() {  # build folder or prefix, destination prefix
    if [ -f "$1/CMakeCache.txt" ]; then
        cmake --install "$1" --prefix "$2" >/dev/null
    else
        cp -a "$1" "$2"
    fi
}
# A build folder left behind by the sources would measure an older program.
cmake --build build --target mivora >/dev/null
install build "$work/prefix"
programs="first later"
if [ -n "${BASELINE:-}" ]; then
    install "$BASELINE" "$work/baseline"
    programs="$programs baseline"
fi
programs="$programs bare"
cc -O2 -o "$work/watch" bench/coldstart_watch.c -lX11 -lXdamage
cc -O2 -o "$work/bare" bench/bare_window.c $(pkg-config --cflags --libs gtk+-3.0)

# One launch of a program in a fresh HOME: prints the watcher's line
# "mapped painted private_clean_kb private_dirty_kb pss_all_kb processes rss_kb pss_file_kb drawn".
launch() {  # label
    local home="$work/home" prog
    rm -rf "$home"; mkdir -p "$home"
    case $1 in
        first|later) prog="$work/prefix/bin/mivora" ;;
        baseline) prog="$work/baseline/bin/mivora" ;;
        bare) prog="$work/bare" ;;
    esac
    export HOME="$home" XDG_CONFIG_HOME="$home/config"
    if [ "$1" != first ] && [ "$1" != bare ]; then  # a launch after the first: the version is stored
        "$work/watch" MivoraAI 1 - "$prog" >/dev/null 2>&1 || true
        rm -rf "$home/.local/share/mivora/Log"
    fi
    "$work/watch" MivoraAI 10 "$home/.local/share/mivora/Log" "$prog" 2>/dev/null | tail -1
}

# A desktop session has a session bus; the menu-bar item looks for its panel there.
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c "
    work='$work'
    $(declare -f launch)
    for i in \$(seq $runs); do
        for p in $programs; do launch \$p >> \"\$work/\$p.txt\"; done
    done
"

stat() {  # file, column: median min max
    cut -d' ' -f"$2" "$1" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)], a[1], a[NR] }'
}
mb() { echo "$1 / 1024" | bc -l; }

printf "%-22s %-26s %-9s %-9s %-22s %-14s %s\n" "" "mapped s (min-max)" "drawn s" "painted s" \
    "main private MB (clean+dirty)" "PSS all MB (own+files)" "processes"
for p in $programs; do
    f="$work/$p.txt"
    read -r m mmin mmax < <(stat "$f" 1)
    read -r pt _ _ < <(stat "$f" 2)
    read -r pc _ _ < <(stat "$f" 3)
    read -r pd _ _ < <(stat "$f" 4)
    read -r pss _ _ < <(stat "$f" 5)
    read -r n _ _ < <(stat "$f" 6)
    read -r pf _ _ < <(stat "$f" 8)
    read -r dr _ _ < <(stat "$f" 9)
    case $p in
        first) label="mivora, first launch" ;; later) label="mivora, later launch" ;;
        baseline) label="baseline, later launch" ;; bare) label="bare GTK window" ;;
    esac
    printf "%-22s %.3f (%.3f-%.3f)      %-9s %-9s %5.1f (%.1f+%.1f)         %6.1f (%.1f+%.1f)  %s\n" \
        "$label" "$m" "$mmin" "$mmax" "$([ "$dr" = -1.0000 ] && echo - || printf %.3f "$dr")" \
        "$([ "$pt" = -1.0000 ] && echo - || printf %.3f "$pt")" \
        "$(mb $((pc + pd)))" "$(mb "$pc")" "$(mb "$pd")" "$(mb "$pss")" "$(mb $((pss - pf)))" \
        "$(mb "$pf")" "$n"
    eval "map_$p=$m"
done
printf "mapped, later launch / bare: %.2f" "$(echo "$map_later / $map_bare" | bc -l)"
[ -n "${BASELINE:-}" ] && printf ";  baseline / bare: %.2f" "$(echo "$map_baseline / $map_bare" | bc -l)"
echo
