#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the plug-in in build-install/, installs MO-RL3.vst3 into ~/.vst3 and
# loads it once through the headless test host, which prints what it found.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
jobs=$(nproc)
dir=build-install
# Every option this build relies on is set here, so nothing cached by hand or by another build folder
# changes what is installed; -U puts the update address back to its default.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -UMORL3_UPDATE_BASE_URL -DMORL3_SANITIZE= \
    -DMORL3_BUILD_BENCH=OFF -DMORL3_BUILD_FUZZ=OFF
cmake --build "$dir" -j "$jobs" --target morl3_vst3 morl3-host-probe

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/MO-RL3.vst3"
cp -r "$dir/MO-RL3.vst3" "$HOME/.vst3/"
echo "install: copied MO-RL3.vst3 to $HOME/.vst3"
"$dir/tests/host/morl3-host-probe" "$HOME/.vst3/MO-RL3.vst3"
