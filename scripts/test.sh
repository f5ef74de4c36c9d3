#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the formatting against .clang-format, then builds and runs every test: first with AddressSanitizer
# and UBSan, then with ThreadSanitizer (the audio/UI hand-over tests), then the plain build whose ctest
# summary ends the output.
# Editor tests need an X server; without DISPLAY the suite runs under xvfb-run. The update check is
# built switched off (its own tests use servers on 127.0.0.1), so no test sends a DNS query.
# Each configuration has its own build folder, with its configure and build logs inside it.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh || exit 1
jobs=$(nproc)
status=0

echo "== Formatting =="
scripts/check-format.sh || status=1

run_config ()   # build dir, extra cmake args...
{
    local dir=$1; shift
    mkdir -p "$dir"
    cmake -S . -B "$dir" -DMORL3_UPDATE_BASE_URL= -DMORL3_BUILD_BENCH=OFF -DMORL3_BUILD_FUZZ=OFF "$@" \
        > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
    local target=()
    [ "$dir" = build-tsan ] && target=(--target tsan_suite)
    cmake --build "$dir" -j "$jobs" "${target[@]}" > "$dir/build.log" 2>&1 \
        || { tail -n 60 "$dir/build.log"; return 1; }
    local ctest=(ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600)
    [ "$dir" = build-tsan ] && ctest+=(-L tsan)
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "${ctest[@]}"
    else
        "${ctest[@]}"
    fi
}

echo "== AddressSanitizer + UBSan =="
run_config build-asan -DCMAKE_BUILD_TYPE=Debug -DMORL3_SANITIZE=address,undefined || status=1
echo "== ThreadSanitizer (audio/UI hand-over) =="
run_config build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORL3_SANITIZE=thread || status=1
echo "== Release with debug info =="
run_config build-rel -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORL3_SANITIZE= || status=1
exit $status
