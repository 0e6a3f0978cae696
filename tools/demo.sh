#!/usr/bin/env bash
# The product's main job on the built-in simulator: builds the tools, starts a
# simulated TCD that runs firmware 1.03 on a pseudo-terminal (paced like a real
# 9600-baud line) whose serial number and name are set first, updates it to
# the embedded TCD 1.04 image through quenbsl-cli update (settings saved,
# firmware reprogrammed, settings restored), shows that it now reports 1.04
# with the same settings, stops the simulator and checks its flash.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUEN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"

work=$(mktemp -d)
# The update's settings file and error log go to a data folder of the demo's own.
export XDG_DATA_HOME="$work/data"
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
echo
echo "== Its serial number and name, set before the update"
printf 'type="TCD"\r\nname="HILLTOP"\r\nsn="TCD-2041"\r\n' >"$work/first.settings.txt"
build/bin/quenbsl-cli settings restore --port "$port" --file "$work/first.settings.txt" >/dev/null
build/bin/quenbsl-cli identify --port "$port" --settings | grep -E 'Firmware version|Serial number|Name:' || true

echo
echo "== quenbsl-cli update --port $port"
flashed=0
build/bin/quenbsl-cli update --port "$port" || flashed=$?

echo
echo "== After the update the instrument reports"
build/bin/quenbsl-cli identify --port "$port" --settings | tee "$work/after.txt" |
    grep -E 'Firmware version|Serial number|Name:' || true

kill -INT "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

echo
echo "== Result"
if [ "$flashed" -ne 0 ]; then
    echo "The update failed (quenbsl-cli exit status $flashed)."
    exit 1
fi
if grep -q 'Firmware version: *1.04' "$work/after.txt" && grep -q 'TCD-2041' "$work/after.txt" &&
    grep -q 'HILLTOP' "$work/after.txt"; then
    echo "The TCD runs 1.04 and kept its serial number TCD-2041 and its name HILLTOP."
else
    echo "The TCD does not report 1.04 with its settings kept."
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
