#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the plug-in, installs MO-RL3.vst3 into ~/.vst3 and loads it once
# through the headless test host, which prints what it found.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMORL3_BUILD_BENCH=OFF
cmake --build build -j "$jobs"

if [ ! -d build/MO-RL3.vst3 ]; then
    echo "install: the plug-in bundle is not built yet; only the toolkit and its tests were built"
    exit 0
fi
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/MO-RL3.vst3"
cp -r build/MO-RL3.vst3 "$HOME/.vst3/"
echo "install: copied MO-RL3.vst3 to $HOME/.vst3"
build/tests/host/morl3-host-probe "$HOME/.vst3/MO-RL3.vst3"
