#!/usr/bin/env bash
# The updater window against the simulator: builds the programs, starts a
# simulated TCD running firmware 1.03 (paced like a real 9600-baud line) on a
# pseudo-terminal, and starts the window with that port offered and
# remembered. Settings, error log and settings file live in a folder of this
# script's own, so the user's own settings are left alone. Arguments go to the
# window ("-rep", "-factory"). Closing the window stops the simulator.
#   bash tools/window-sim.sh [-rep | -factory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build} # the build folder to use

if [ "${WINDOW_SIM_NO_BUILD:-0}" != 1 ]; then
    bash tools/deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUEN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target quenbsl quenbsl-sim
fi

work=$(mktemp -d)
sim_pid=""
window_pid=""
cleanup() {
    for pid in $window_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

"$build"/bin/quenbsl-sim --type TCD --version 1.03 --next-version 1.04 --pace \
    >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/^PORT //p' "$work/sim.out" | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err" >&2; exit 1; }
    sleep 0.1
done
[ -n "$port" ] || { echo "window-sim: the simulator gave no port" >&2; exit 1; }
echo "Simulated TCD on $port"

# The window lists the computer's serial ports; a pseudo-terminal is offered
# through QUENBSL_PORTS. "CommPort" makes it the remembered choice. With
# WINDOW_SIM_LINK (a name such as /dev/ttyUSB0, in a /dev of the caller's own),
# a link of that name to the pseudo-terminal is the port instead, found by the
# port search ("FindAllComms") as an adapter would be.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME/Quenta Devices, Inc"
find_all=0
if [ -n "${WINDOW_SIM_LINK:-}" ]; then
    ln -sf "$port" "$WINDOW_SIM_LINK"
    port=$WINDOW_SIM_LINK
    find_all=1
else
    export QUENBSL_PORTS="$port"
fi
printf '[General]\nCommPort=%s\nFindAllComms=%s\nVerboseLog=1\n' "$port" "$find_all" \
    >"$XDG_CONFIG_HOME/Quenta Devices, Inc/QuenBSL.conf"
"$build"/bin/quenbsl "$@" &
window_pid=$!
wait "$window_pid" || true
window_pid=""
