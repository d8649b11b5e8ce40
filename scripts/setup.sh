#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs and builds it into build/ (and, with
# --sanitize, a second tree build-asan/ with AddressSanitizer and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config
    libgtk-3-dev libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
    libayatana-appindicator3-dev libsbc-dev libpulse-dev libxtst-dev libxi-dev libx11-dev
    libudev-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev libminizip-dev
    nlohmann-json3-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
    libspeechd-dev librsvg2-common
    libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    xvfb xauth dbus-daemon x11-utils locales pulseaudio pulseaudio-utils fonts-wqy-microhei
    clang libclang-rt-14-dev lld
    libpocketsphinx-dev pocketsphinx-en-us espeak-ng sox
    # A window manager the home window's display test maximises through, on its own display.
    metacity
)

phase=$SECONDS
took() { echo "== $1 took $((SECONDS - phase)) s"; phase=$SECONDS; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# The time-text test switches to a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
# The percent-encoding test switches to a Latin-1 locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.iso88591'; then
    "${sudo_cmd[@]}" localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1
fi

took "packages and locales"

# clang with precompiled headers builds the tree in less than half of g++'s time.
compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVORA_WERROR=ON \
    "${compilers[@]}" >/dev/null
cmake --build build -j "$jobs"
took "build"

if [ "${1:-}" = "--sanitize" ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVORA_WERROR=ON \
        -DMIVORA_SANITIZE=ON "${compilers[@]}" >/dev/null
    cmake --build build-asan -j "$jobs" --target unit_tests
    took "sanitizer build of the unit tests"
fi
