#!/usr/bin/env bash
# Builds Zykvorn with every warning as an error and runs the whole test suite: on Linux
# under AddressSanitizer and UndefinedBehaviorSanitizer, then, where the Windows SDK is
# at hand, cross-built for Windows and run under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

windows_sdk_archive=$(ls ../shared/windows-sdk/zykvorn-windows-sdk-*.tar.xz 2>/dev/null | head -1 || true)
if [[ -n "${ZYKVORN_WINDOWS_SDK:-}" || -n "$windows_sdk_archive" ]]; then
  bash scripts/install-deps.sh --windows
else
  bash scripts/install-deps.sh
fi

# ccache's entries serve any checkout of the project on this machine: paths below the
# checkout are taken as relative, and the folder a build ran in does not count.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}

# Optimised, so that lifetime faults show, with the sanitizers in every program the tests
# start; a sanitizer's report ends its process and fails the test. Leaks are not looked
# for: Qt, fontconfig and GStreamer keep allocations for the life of the process.
stage_start=$(date +%s)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DZYKVORN_SANITIZE=ON -DZYKVORN_WERROR=ON
cmake --build build
echo "Linux build: $(($(date +%s) - stage_start)) s"
stage_start=$(date +%s)
export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp
(cd build && ctest --output-on-failure --parallel "$(nproc)" --label-exclude fuzz)
echo "Linux tests: $(($(date +%s) - stage_start)) s"
unset ASAN_OPTIONS UBSAN_OPTIONS

if sdk=$(bash scripts/windows-sdk.sh); then
  bash scripts/test-windows.sh "$sdk"
else
  echo "No Windows SDK (../shared/windows-sdk/ has no archive and ZYKVORN_WINDOWS_SDK is not set):" \
    "the Windows build and its tests under wine are left out."
fi
