#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need: only those that
# are missing, and it says which.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-svg-dev qt6-tools-dev libgl-dev
    # run: the SVG picture plugins and a font for the interface
    libqt6svg6 fonts-dejavu-core fonts-liberation2
    # test: certificates for the local https server, a virtual display for screenshots
    openssl xvfb xauth x11-utils xdotool
    # screenshots of the program on the virtual display (import)
    imagemagick
    # benchmarks: the start-up driver (bench/startup.py; also uses openssl, Xvfb, xdotool, xprop)
    python3
    # reliability: clang and its libFuzzer and sanitizer runtimes for the history fuzzer,
    # llvm for llvm-symbolizer (readable sanitizer reports)
    clang libclang-rt-14-dev llvm
    # packaging: desktop file and metainfo validators, the Debian package (dpkg-shlibdeps),
    # the Windows resource compiler and an XML checker for the Windows manifest
    desktop-file-utils appstream dpkg-dev binutils-mingw-w64-x86-64 libxml2-utils
)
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
