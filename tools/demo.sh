#!/usr/bin/env bash
# The product's main job on the built-in simulator: builds the tools, starts a
# simulated TCD that runs firmware 1.03 on a pseudo-terminal (paced like a real
# 9600-baud line), reflashes it with the embedded TCD 1.04 image through
# quenbsl-cli flash, stops the simulator and shows the result.
set -euo pipefail
cd "$(dirname "$0")/.."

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
build/bin/quenbsl-sim --type TCD --version 1.03 --next-version 1.04 --pace \
    --dump-memory "$work/flash.bin" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/^PORT //p' "$work/sim.out" | head -n 1)
    [ -n "$port" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        cat "$work/sim.err" >&2
        echo "demo: the simulator stopped before it gave its port" >&2
        exit 1
    fi
    sleep 0.1
done
[ -n "$port" ] || { echo "demo: the simulator gave no port" >&2; exit 1; }
echo "It answers on $port."

echo
echo "== quenbsl-cli flash --port $port"
flashed=0
build/bin/quenbsl-cli flash --port "$port" || flashed=$?

echo
echo "== After its restart the instrument reports"
sleep 1
build/bin/quenbsl-cli identify --port "$port" || true

kill -INT "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

echo
echo "== Result"
if [ "$flashed" -ne 0 ]; then
    echo "The reflash failed (quenbsl-cli exit status $flashed)."
    exit 1
fi
# The simulated flash against srecord's own reading of the same TI-Text file,
# outside the loader's area 0xFA00-0xFDFF that an update never touches.
srec_cat "firmware/TCD 1-04.txt" -ti-txt -fill 0xFF 0 0x10000 -o "$work/expected.bin" -binary
if [ -s "$work/flash.bin" ] &&
    cmp -s -i $((0x1000)) -n $((0xFA00 - 0x1000)) "$work/flash.bin" "$work/expected.bin" &&
    cmp -s -i $((0xFE00)) -n $((0x10000 - 0xFE00)) "$work/flash.bin" "$work/expected.bin"; then
    echo "The simulated TCD's flash holds firmware/TCD 1-04.txt exactly as srecord reads it."
else
    echo "The simulated TCD's flash differs from firmware/TCD 1-04.txt."
    exit 1
fi
