#!/usr/bin/env bash
# The product's main job on the built-in simulator: builds the tools, starts a
# simulated TCD that runs firmware 1.03 on a pseudo-terminal (paced like a real
# 9600-baud line) whose serial number and name are set first, updates it to
# the embedded TCD 1.04 image through quenbsl-cli update (settings saved,
# firmware reprogrammed, settings restored), shows that it now reports 1.04
# with the same settings, stops the simulator and checks its flash.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_lib.sh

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
start_sim build/bin/quenbsl-sim "$work/sim" --type TCD --version 1.03 --next-version 1.04 \
    --pace --dump-memory "$work/flash.bin" || exit 1
port=$sim_port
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

stop_sim "$sim_pid"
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
if flash_holds_image "$work/flash.bin" "firmware/TCD 1-04.txt"; then
    echo "The simulated TCD's flash holds firmware/TCD 1-04.txt exactly as srecord reads it."
else
    echo "The simulated TCD's flash differs from firmware/TCD 1-04.txt."
    exit 1
fi
