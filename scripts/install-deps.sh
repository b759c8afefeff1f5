#!/usr/bin/env bash
# Installs the Debian 12 packages of a set: only those that are missing, and it says which.
#   scripts/install-deps.sh run    what building and running the program needs (run.sh)
#   scripts/install-deps.sh test   all of that, and what the tests, the reliability checks,
#                                  the packaging checks and the benchmarks need (test.sh)
# Further arguments are more package names to install with the set.
set -euo pipefail

usage() {
    echo "usage: $0 run|test [package...]" >&2
    exit 2
}

run_packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev libxcb1-dev libfontconfig-dev
    # run: a font for the interface
    fonts-dejavu-core fonts-liberation2
)
test_packages=(
    "${run_packages[@]}"
    # test: certificates for the local https server, a virtual display for screenshots
    openssl xvfb xauth x11-utils xdotool
    # screenshots of the program on the virtual display (import)
    imagemagick
    # the screen reader's view through the accessibility bus: a session bus, the AT-SPI bus
    # and registry, and the reader's Python bindings
    dbus-daemon at-spi2-core python3-pyatspi
    # the program under a Wayland compositor: Weston (headless) with XWayland, and Qt's
    # Wayland platform for a session without X
    weston xwayland qt6-wayland
    # benchmarks: the start-up driver (bench/startup.py; also uses openssl and Xvfb)
    python3
    # reliability: clang and its libFuzzer and sanitizer runtimes for the history fuzzer,
    # llvm for llvm-symbolizer (readable sanitizer reports)
    clang libclang-rt-14-dev llvm
    # packaging: desktop file and metainfo validators, the Debian package (dpkg-shlibdeps),
    # the Windows resource compiler and an XML checker for the Windows manifest
    desktop-file-utils appstream dpkg-dev binutils-mingw-w64-x86-64 libxml2-utils
    # the history's Windows side, compiled for syntax and types (scripts/check-windows.sh)
    g++-mingw-w64-x86-64
)

[ $# -ge 1 ] || usage
case "$1" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${test_packages[@]}") ;;
    *) usage ;;
esac
shift
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything needed is installed."
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
