#!/usr/bin/env bash
# Builds Zykvorn and starts the client window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZYKVORN_BUILD_TESTS=OFF -DZYKVORN_BUILD_BENCHMARKS=OFF
cmake --build build-release --target zykvorn

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display is available: starting Zykvorn under a virtual X server (Xvfb)."
  exec xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" build-release/bin/zykvorn
fi
exec build-release/bin/zykvorn
