#!/usr/bin/env bash
# docs/window-windows.png: quenbsl.exe under wine in the middle of an update
# of a simulated TCD (paced like a real 9600-baud line), on a virtual X
# server. wine runs it in a virtual desktop of its own, which draws the
# window's frame and title bar as Windows does (a bare X server has no window
# manager to draw them); the picture is the desktop trimmed to the window.
# Uses the build and the wine prefix that tools/test-windows.sh made.
#   bash tools/screenshot-windows.sh [SECONDS-INTO-THE-RUN]
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-windows
[ -x "$out/bin/quenbsl.exe" ] && [ -d "$out/wineprefix" ] ||
    { echo "screenshot-windows: run tools/test-windows.sh first" >&2; exit 1; }
bash tools/deps.sh xvfb imagemagick xdotool

into_run=${1:-28}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
export WINEPREFIX="$PWD/$out/wineprefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

work=$(mktemp -d)
pids=()
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done

source tools/sim_lib.sh
start_sim "build-release/bin/quenbsl-sim" "$work/sim" --type TCD --version 1.03 --next-version 1.04 \
    --pace
pids+=("$sim_pid")
ln -sfn "$sim_port" "$WINEPREFIX/dosdevices/com3"
"$wine" reg add 'HKCU\Software\Quenta Devices, Inc\QuenBSL' /v CommPort /t REG_SZ /d COM3 /f \
    >/dev/null 2>&1
QUENBSL_PORTS=COM3 "$wine" explorer /desktop=QuenBSL,440x380 "$out/bin/quenbsl.exe" \
    >/dev/null 2>&1 &
pids+=($!)
desktop=""
for _ in $(seq 300); do
    desktop=$(xdotool search --name "QuenBSL - Wine desktop" 2>/dev/null | head -n 1 || true)
    [ -n "$desktop" ] && break
    sleep 0.1
done
[ -n "$desktop" ] || { echo "screenshot-windows: the desktop did not appear" >&2; exit 1; }
sleep 3 # the window comes up; Enter presses Start, its default button
xdotool windowfocus --sync "$desktop" 2>/dev/null || true
xdotool key --window "$desktop" Return
sleep "$into_run"
mkdir -p docs
import -window "$desktop" "$work/desktop.png"
convert "$work/desktop.png" -trim +repage docs/window-windows.png
echo "docs/window-windows.png written"
