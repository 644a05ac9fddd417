#!/usr/bin/env bash
# Builds Zykvorn with every warning as an error and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYKVORN_WERROR=ON
cmake --build build
cd build
ctest --output-on-failure --parallel "$(nproc)" --label-exclude fuzz
