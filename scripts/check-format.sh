#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every C and C++ file git tracks (not the templates CMake fills in) follows the tree's
# .clang-format, and lists those that don't.
# With --fix, formats them in place instead.
set -uo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
# One run over every file; each place that differs is reported as "file:line:col: error: …".
mapfile -t unformatted < <(clang-format --dry-run --Werror "${files[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "format: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "format: all ${#files[@]} files follow .clang-format"
