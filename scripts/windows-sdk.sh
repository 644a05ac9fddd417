#!/usr/bin/env bash
# Prints the folder of the Windows SDK (Qt and our libraries cross-built for 64-bit
# Windows), unpacking the project's archive outside the checkout on first use. Prints
# nothing and fails when there is none: ZYKVORN_WINDOWS_SDK names an unpacked SDK, else
# the archive is looked for in ../shared/windows-sdk beside the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

toolchain=toolchain-x86_64-w64-mingw32.cmake
if [[ -n "${ZYKVORN_WINDOWS_SDK:-}" ]]; then
  [[ -f "$ZYKVORN_WINDOWS_SDK/$toolchain" ]] || { echo "ZYKVORN_WINDOWS_SDK has no $toolchain" >&2; exit 1; }
  echo "$ZYKVORN_WINDOWS_SDK"
  exit 0
fi

archive=$(ls ../shared/windows-sdk/zykvorn-windows-sdk-*.tar.xz 2>/dev/null | head -1 || true)
[[ -n "$archive" ]] || exit 1

# One unpacked copy per archive: a new archive is unpacked anew.
stamp=$(stat -c '%s-%Y' "$archive")
root="${XDG_CACHE_HOME:-$HOME/.cache}/zykvorn/windows-sdk"
sdk="$root/zykvorn-windows-sdk"
if [[ "$(cat "$root/stamp" 2>/dev/null)" != "$stamp" || ! -f "$sdk/$toolchain" ]]; then
  echo "Unpacking the Windows SDK into $root" >&2
  rm -rf "$root"
  mkdir -p "$root"
  tar -C "$root" -xJf "$archive"
  echo "$stamp" >"$root/stamp"
fi
echo "$sdk"
