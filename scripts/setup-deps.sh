#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build and the tests need, and only those that are missing.
# Runs as root (or through sudo). Nothing else is downloaded at build time. Google Benchmark is always
# installed, so -DMORL3_BUILD_BENCH=ON needs no further step.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libfftw3-dev libcairo2-dev libfreetype-dev libx11-dev
    libxcb1-dev libxcb-shm0-dev libxcb-keysyms1-dev
    libcpp-httplib-dev libssl-dev openssl
    juce-modules-source-data
    xvfb xauth x11-utils libxtst-dev
    clang libclang-rt-14-dev clang-format
    locales
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup: missing ${missing[*]}; run this script as root" >&2; exit 1; }
    sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
