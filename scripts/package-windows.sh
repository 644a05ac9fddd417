#!/usr/bin/env bash
# Makes the Windows package: a zip with Zykvorn's two programs, the Qt DLLs and plugins
# they load, the runtime DLLs, the assets and the licence notices, laid out by the
# build's install rules. A user unpacks it anywhere and starts Zykvorn\zykvorn.exe.
#
#   bash scripts/package-windows.sh --core DIR --out FILE   with xray.exe, geoip.dat and
#                                                           geosite.dat from DIR
#   bash scripts/package-windows.sh --no-core --out FILE    without the core
#
# Cross-builds in build-windows (ZYKVORN_WINDOWS_BUILD names another folder) with the
# Windows SDK (see scripts/windows-sdk.sh), and fails when a program or DLL in the package
# imports a DLL that is neither in the package nor one of Windows' own.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bash scripts/package-windows.sh (--core DIR | --no-core) --out FILE" >&2
  exit 2
}

core= with_core= out=
while (($#)); do
  case "$1" in
    --core) [[ $# -ge 2 ]] || usage; core=$2; with_core=yes; shift 2 ;;
    --no-core) with_core=no; shift ;;
    --out) [[ $# -ge 2 ]] || usage; out=$2; shift 2 ;;
    *) usage ;;
  esac
done
[[ -n "$with_core" && -n "$out" ]] || usage
if [[ $with_core == yes ]]; then
  for file in xray.exe geoip.dat geosite.dat; do
    [[ -f "$core/$file" ]] || { echo "$core has no $file" >&2; exit 1; }
  done
  core=$(cd "$core" && pwd)
fi
out=$(realpath -m "$out")

sdk=$(bash scripts/windows-sdk.sh) || {
  echo "No Windows SDK: set ZYKVORN_WINDOWS_SDK or put its archive in ../shared/windows-sdk" >&2
  exit 1
}
build=${ZYKVORN_WINDOWS_BUILD:-build-windows}
options=(-DZYKVORN_XRAY_DIR="$core")
# A new build folder needs only the programs; one the test command made keeps its tests.
[[ -f "$build/CMakeCache.txt" ]] || options+=(-DZYKVORN_BUILD_TESTS=OFF)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$sdk/toolchain-x86_64-w64-mingw32.cmake" "${options[@]}" >/dev/null
cmake --build "$build" --target zykvorn zykvorn_glass

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/Zykvorn"
cmake --install "$build" --prefix "$stage" >/dev/null

# Windows finds a DLL's own imports in the program's folder or among its own DLLs.
system_dlls=" $(tr 'A-Z' 'a-z' <scripts/windows-system-dlls.txt | grep -v '^#' | tr '\n' ' ') "
shipped=" $(find "$stage" -maxdepth 1 -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z' | tr '\n' ' ') "
missing=0
while IFS= read -r -d '' binary; do
  while IFS= read -r dll; do
    name=$(tr 'A-Z' 'a-z' <<<"$dll")
    if [[ "$shipped" != *" $name "* && "$system_dlls" != *" $name "* ]]; then
      echo "${binary#"$stage"/} imports $dll, which is neither in the package nor Windows' own" >&2
      missing=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
done < <(find "$stage" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
((missing == 0)) || exit 1

mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$work" && cmake -E tar cf "$out" --format=zip Zykvorn)
echo "Made $out ($(du -h "$out" | cut -f1), core: $with_core)"
