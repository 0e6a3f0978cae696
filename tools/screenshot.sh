#!/usr/bin/env bash
# docs/window.png: the window in the middle of an update, title bar and all, on
# a virtual X server with a window manager (openbox). The simulated TCD is
# offered as /dev/ttyUSB0, a link to its pseudo-terminal, as a USB adapter
# would be: the script runs in a mount namespace of its own whose /dev has the
# link, so the machine's /dev is left alone (root only, as on CI machines).
# Starts tools/window-sim.sh there, presses Enter (Start), waits until the
# firmware is being written and captures the window with its frame.
#   bash tools/screenshot.sh [SECONDS-INTO-THE-RUN]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build} # the build folder to use

if [ "${SCREENSHOT_IN_NAMESPACE:-0}" != 1 ]; then
    bash tools/deps.sh xvfb imagemagick xdotool openbox
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUEN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target quenbsl quenbsl-sim
    [ "$(id -u)" -eq 0 ] || { echo "screenshot: run as root (for the mount namespace)" >&2; exit 1; }
    exec unshare --mount --propagation private env SCREENSHOT_IN_NAMESPACE=1 BUILD_DIR="$build" \
        bash "$0" "$@"
fi

# This namespace's /dev: the machine's devices as links, its pseudo-terminals
# mounted at /dev/pts as before, and room for the ttyUSB0 link.
work=$(mktemp -d)
mkdir "$work/dev"
mount --rbind /dev "$work/dev"
mount -t tmpfs tmpfs /dev
for entry in "$work"/dev/*; do
    name=$(basename "$entry")
    [ "$name" = pts ] || ln -s "$entry" "/dev/$name"
done
mkdir /dev/pts
mount --bind "$work/dev/pts" /dev/pts
ln -sf pts/ptmx /dev/ptmx

into_run=${1:-20}
display=:$((90 + RANDOM % 100))
xvfb_pid=""
wm_pid=""
run_pid=""
cleanup() {
    for pid in $run_pid $wm_pid $xvfb_pid; do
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
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1

WINDOW_SIM_LINK=/dev/ttyUSB0 BUILD_DIR="$build" WINDOW_SIM_NO_BUILD=1 bash tools/window-sim.sh &
run_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name "TCD Firmware Updater" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 1
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key Return
sleep "$into_run"
mkdir -p docs
import -frame -window "$window" docs/window.png
echo "docs/window.png written"
