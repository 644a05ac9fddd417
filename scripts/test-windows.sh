#!/usr/bin/env bash
# The Windows half of the test command: cross-builds Zykvorn and its tests for 64-bit
# Windows with the SDK, runs the tests under wine (on a virtual X server, in a wine
# prefix of this run), makes the zip without the core and starts the client unpacked
# from it, with nothing from outside the zip on its search path.
#   bash scripts/test-windows.sh SDK_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
sdk=$1
build=${ZYKVORN_WINDOWS_BUILD:-build-windows}
seconds() { date +%s; }

stage_start=$(seconds)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYKVORN_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$sdk/toolchain-x86_64-w64-mingw32.cmake" -DZYKVORN_XRAY_DIR= \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" >/dev/null
cmake --build "$build"
echo "Windows build: $(($(seconds) - stage_start)) s"

# A virtual X server and a wine prefix of this run only: no test touches a registry
# or a display of anyone else's.
run=$(mktemp -d)
export WINEPREFIX="$run/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
export DISPLAY=$display
wine wineboot -i >"$run/wineboot.log" 2>&1 </dev/null
wineserver -w
# One wineserver, with wine's own services, for the whole run: each wine start then costs
# well under a second. They are started here, away from CTest, which would otherwise wait
# for the output pipes that they inherit from the first test and keep open.
wineserver -p
wine cmd /c exit 0 >/dev/null 2>&1 </dev/null

stage_start=$(seconds)
WINEPATH="$sdk/bin" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --label-exclude fuzz
echo "Windows tests under wine: $(($(seconds) - stage_start)) s"
echo "Cases skipped under wine, and why:"
sed 's/^/  /' "$build/tests/wine-skips.txt"

stage_start=$(seconds)
zip="$PWD/$build/zykvorn-windows-x64.zip"
bash scripts/package-windows.sh --no-core --out "$zip"

# The client as a user starts it: from the unpacked zip, Windows' own DLLs and the
# zip's only, its data folder in the prefix's %APPDATA%.
cmake -E make_directory "$run/unpacked"
(cd "$run/unpacked" && cmake -E tar xf "$zip")
client="$run/unpacked/Zykvorn/zykvorn.exe"
env -u WINEPATH QT_QPA_PLATFORM=windows wine "$client" >"$run/client.log" 2>&1 &
client_pid=$!
sleep 20
alive=yes
kill -0 "$client_pid" 2>/dev/null || alive=no
window=$(xdotool search --onlyvisible --name '^Zykvorn$' 2>/dev/null | head -1 || true)
mkdir -p "$build/screenshots"
xwd -root -silent | convert xwd:- "$build/screenshots/client-under-wine.png" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true
if [[ $alive != yes || -z "$window" ]]; then
  echo "The client from the zip did not stay up with its window (alive: $alive, window: ${window:-none})" >&2
  tr -d '\r' <"$run/client.log" | tail -20 >&2
  exit 1
fi
echo "Client from the zip under wine: alive after 20 s, window on screen" \
  "($build/screenshots/client-under-wine.png); $(($(seconds) - stage_start)) s with the package"
