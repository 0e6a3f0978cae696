#!/usr/bin/env bash
# The product's main job on the built-in simulator: builds the tools, then
# shows what the command-line updater can do.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUEN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"

build/bin/quenbsl-cli --help
