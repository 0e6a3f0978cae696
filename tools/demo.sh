#!/usr/bin/env bash
# The product's main job on the built-in simulator: builds the tools, starts a
# simulated TCD that runs firmware 1.03 on a pseudo-terminal (paced like a real
# 9600-baud line), reflashes it with the embedded TCD 1.04 image through
# quenbsl-cli flash, stops the simulator and shows the result.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_lib.sh

bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUEN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"

work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo
echo "== The firmware image this build carries"
build/bin/quenbsl-cli image | sed -n '1,7p'

echo
echo "== Starting a simulated TCD (firmware 1.03)"
start_sim build/bin/quenbsl-sim "$work/sim" --type TCD --version 1.03 --next-version 1.04 \
    --pace --dump-memory "$work/flash.bin" || exit 1
port=$sim_port
echo "It answers on $port."

echo
echo "== quenbsl-cli flash --port $port"
flashed=0
build/bin/quenbsl-cli flash --port "$port" || flashed=$?

echo
echo "== After its restart the instrument reports"
sleep 1
build/bin/quenbsl-cli identify --port "$port" || true

stop_sim "$sim_pid"
sim_pid=""

echo
echo "== Result"
if [ "$flashed" -ne 0 ]; then
    echo "The reflash failed (quenbsl-cli exit status $flashed)."
    exit 1
fi
if flash_holds_image "$work/flash.bin" "firmware/TCD 1-04.txt"; then
    echo "The simulated TCD's flash holds firmware/TCD 1-04.txt exactly as srecord reads it."
else
    echo "The simulated TCD's flash differs from firmware/TCD 1-04.txt."
    exit 1
fi
