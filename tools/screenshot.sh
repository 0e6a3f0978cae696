#!/usr/bin/env bash
# docs/window.png: the window in the middle of an update, on a virtual X
# server. Starts tools/window-sim.sh there, presses Enter (Start), waits until
# the firmware is being written and captures the window.
#   bash tools/screenshot.sh [SECONDS-INTO-THE-RUN]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build} # the build folder to use

bash tools/deps.sh xvfb imagemagick xdotool
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quenbsl quenbsl-sim

into_run=${1:-20}
display=:$((90 + RANDOM % 100))
xvfb_pid=""
run_pid=""
cleanup() {
    for pid in $run_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done

BUILD_DIR="$build" WINDOW_SIM_NO_BUILD=1 bash tools/window-sim.sh &
run_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name "TCD Firmware Updater" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$window"
xdotool key Return
sleep "$into_run"
mkdir -p docs
import -window "$window" docs/window.png
echo "docs/window.png written"
