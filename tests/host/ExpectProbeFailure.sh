#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the probe on a path that must fail: passes only on exit status 1 with the expected message.
probe=$1 path=$2 expected=$3
out=$("$probe" "$path" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 1 ] || { echo "expected exit status 1, got $status"; exit 1; }
printf '%s' "$out" | grep -qF "$expected" || { echo "expected the message: $expected"; exit 1; }
