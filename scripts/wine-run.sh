#!/usr/bin/env bash
# CTest's emulator for the Windows test programs: runs one under wine and passes on its
# output and exit code. The output goes through a file, not CTest's pipe: a console host
# that wine keeps for a while after the program has ended would hold that pipe open, and
# CTest would wait for it.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1 </dev/null
code=$?
tr -d '\r' <"$output"
exit "$code"
