#!/usr/bin/env bash
# The Windows build, tested here: cross-builds the libraries, quenbsl-cli.exe,
# the window programs quenbsl.exe and quenbsl-sensor.exe and the unit tests
# that need no POSIX peer with mingw-w64, and runs them under wine. The serial
# tests and quenbsl-cli.exe talk to the Linux simulator through COM ports that wine maps onto its pseudo-terminals
# ($WINEPREFIX/dosdevices/comN -> /dev/pts/N): identify, identify --settings,
# a full flash whose result srecord confirms, and the messages for a port that
# does not exist and for a line that goes away. The window programs run on a
# virtual X display (Xvfb), driven by window messages from another Windows
# program: start-up, the options in the registry, a whole update through
# Start, the close refused meanwhile and a failed run.
#
# Installs what is missing from Debian; builds in build-windows/ (the native
# simulator in build-release/, see tools/release_lib.sh) with a throwaway wine
# prefix in build-windows/wineprefix/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_lib.sh
source tools/release_lib.sh
source tools/wine_lib.sh

bash tools/deps.sh "${windows_build_packages[@]}" wine64 wine xvfb fonts-wine

out=$windows_build
host=$linux_build

echo "== native simulator, firmware tool and quenbsl-cli"
build_linux_release quenbsl-sim quen_embed_firmware quenbsl-cli

echo "== cross build for Windows (mingw-w64)"
build_windows_release

work=$(mktemp -d)
sims=()
xvfb_pid=""
cleanup() {
    stop_wine # before the display its windows are on
    for pid in "${sims[@]}" $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

echo "== wine prefix"
start_wine_prefix "$PWD/$out/wineprefix"
# wine's own fonts (Debian's fonts-wine) are not found where Debian puts
# them; in the prefix's font folder the window gets its "MS Sans Serif" and
# the frames their Marlett glyphs.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true

# sim NAME ARGS...: a simulated instrument; sets sim_pid and sim_port.
sim() {
    local name=$1 status=0
    shift
    start_sim "$host/bin/quenbsl-sim" "$work/$name" "$@" || status=$?
    sims+=("$sim_pid") # stopped at the end, even when it gave no port
    return $status
}

echo "== unit tests under wine"
sim tcd --type TCD --version 1.03
map_port com5 "$sim_port"
map_port com12 "$sim_port"
sim hangs-up --type TCD --version 1.03 --fault drop-at=boot
map_port com6 "$sim_port"
# One test at a time: the serial tests share the simulated instruments.
QUEN_TEST_PORT=COM5 QUEN_TEST_HIGH_PORT=COM12 QUEN_TEST_DROP_PORT=COM6 \
    ctest --test-dir "$out" --output-on-failure </dev/null

echo "== quenbsl-cli.exe against the simulator"
failures=0
cli=("$wine" "$out/bin/quenbsl-cli.exe")
# check WHAT EXPECTED_STATUS PATTERN COMMAND...: runs quenbsl-cli.exe and
# checks its exit status and that its output matches PATTERN.
check() {
    local what=$1 expected=$2 pattern=$3 status=0
    shift 3
    "${cli[@]}" "$@" </dev/null >"$work/cli.txt" 2>&1 || status=$?
    if [ "$status" -eq "$expected" ] && grep -Eq "$pattern" "$work/cli.txt"; then
        echo "ok: $what"
    else
        echo "FAILED: $what (exit status $status, wanted $expected and /$pattern/):"
        sed 's/^/    /' "$work/cli.txt"
        failures=$((failures + 1))
    fi
}

sim flash --type TCD --version 1.03 --next-version 1.04 --dump-memory "$work/flash.bin"
flash_pid=$sim_pid
map_port com5 "$sim_port"
check "identify" 0 "TCD.*1\.03" identify --port COM5 -v
check "identify --settings" 0 "TCD.*1\.03" identify --port COM5 --settings
check "flash" 0 "Flashed TCD 1.04" flash --port COM5
sleep 1 # the restart into the new firmware
check "identify after the flash" 0 "1\.04" identify --port COM5
stop_sim "$flash_pid"
if flash_holds_image "$work/flash.bin" "firmware/TCD 1-04.txt"; then
    echo "ok: the simulated flash holds firmware/TCD 1-04.txt as srecord reads it"
else
    echo "FAILED: the simulated flash differs from firmware/TCD 1-04.txt"
    failures=$((failures + 1))
fi

# A failing port gives the words it gives on Linux: the Windows and the Linux
# quenbsl-cli each meet the same fault, their messages compared with the port's
# name and the log's path taken out.
# same_words WHAT SIM_ARGS -- CLI_ARGS: SIM_ARGS empty for a port that does
# not exist; CLI_ARGS without --port.
same_words() {
    local what=$1 sim_args=() args=() windows_port=COM200 linux_port=/dev/quenbsl-nothing
    shift
    while [ "$1" != "--" ]; do
        sim_args+=("$1")
        shift
    done
    shift
    args=("$@")
    if [ ${#sim_args[@]} -gt 0 ]; then
        sim windows-side "${sim_args[@]}"
        map_port com7 "$sim_port"
        windows_port=COM7
        sim linux-side "${sim_args[@]}"
        linux_port=$sim_port
    fi
    local windows_status=0 linux_status=0
    "${cli[@]}" "${args[@]}" --port "$windows_port" </dev/null >"$work/windows.txt" 2>&1 ||
        windows_status=$?
    "$host/bin/quenbsl-cli" "${args[@]}" --port "$linux_port" --log "$work/linux.log" \
        </dev/null >"$work/linux.txt" 2>&1 || linux_status=$?
    tr -d '\r' <"$work/windows.txt" | sed "s|$windows_port|PORT|g; /^Details: /d" >"$work/windows.words"
    sed "s|$linux_port|PORT|g; /^Details: /d" "$work/linux.txt" >"$work/linux.words"
    if [ "$windows_status" -ne 0 ] && [ "$windows_status" -eq "$linux_status" ] &&
        cmp -s "$work/windows.words" "$work/linux.words"; then
        echo "ok: $what: $(grep -m1 -E 'There is|connection|refused|Nothing' "$work/windows.words")"
    else
        echo "FAILED: $what: Windows (exit status $windows_status) and Linux (exit status" \
            "$linux_status) differ:"
        diff "$work/linux.words" "$work/windows.words" | sed 's/^/    /' || true
        failures=$((failures + 1))
    fi
}

same_words "a port that does not exist" -- identify
same_words "a line that goes away at loader entry" --type TCD --version 1.03 \
    --fault drop-at=boot -- flash
same_words "a line that goes away while erasing" --type TCD --version 1.03 \
    --fault drop-at=erase-flash -- flash

# The error log sits in the user's application data folder, its serial lines
# under the port's Windows name.
log_file=$(find "$WINEPREFIX/drive_c/users" -path '*/Quenta/QuenBSL/TCD Firmware Updater.errors.txt' |
    head -n 1)
if [ -n "$log_file" ] && grep -q " - COM5: " "$log_file"; then
    echo "ok: the error log is in %APPDATA%\\Quenta\\QuenBSL with lines of COM5"
else
    echo "FAILED: no error log with lines of COM5 under %APPDATA%\\Quenta\\QuenBSL"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures quenbsl-cli.exe check(s) failed"
    exit 1
fi

echo "== the window programs on a virtual display"
# A window needs wine's X11 driver, which a wine server started without a
# display does not give: the server is started again with one.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
"$wineserver" -p >/dev/null 2>&1
# wine's services start now, with no test's output pipe to hold open.
"$wine" wineboot </dev/null >/dev/null 2>&1

sim window-run --type TCD --version 1.03 --next-version 1.04 --setting name=ROOFTOP \
    --setting sn=TCD-4711
map_port com9 "$sim_port"
sim window-no-loader --type TCD --version 1.03 --fault no-loader
map_port com10 "$sim_port"
# The window offers the ports of QUENBSL_PORTS besides those the system lists.
QUENBSL_PORTS="COM9:COM10" QUEN_WINDOW_PORT=COM9 QUEN_WINDOW_NO_LOADER_PORT=COM10 \
    "$wine" "$out/tests/window_driver_tests.exe" </dev/null
# Last, the options test once more: its windows leave both flags changed.
QUENBSL_PORTS="COM9:COM10" QUEN_WINDOW_PORT=COM9 "$wine" "$out/tests/window_driver_tests.exe" \
    --gtest_filter='*KeepsItsOptions*' </dev/null >"$work/options-test.txt" 2>&1 ||
    { cat "$work/options-test.txt"; exit 1; }

# The options the last window wrote at its close, as the registry has them.
"$wine" reg query 'HKCU\Software\Quenta Devices, Inc\QuenBSL' </dev/null 2>/dev/null |
    tr -d '\r' >"$work/options.txt" || true
if grep -Eq 'FindAllComms +REG_DWORD +0x1' "$work/options.txt" &&
    grep -Eq 'VerboseLog +REG_DWORD +0x0' "$work/options.txt" &&
    grep -Eq 'CommPort +REG_SZ +COM9' "$work/options.txt"; then
    echo "ok: wine reg query shows the window's options:"
else
    echo "FAILED: the window's options are not in the registry as written:"
    failures=$((failures + 1))
fi
sed 's/^/    /' "$work/options.txt"
# The history copy of the settings the window's run saved is in the data
# folder's history, not in the folder the program was started from.
if [ ! -e history ] &&
    find "$WINEPREFIX/drive_c/users" -path '*/Quenta/QuenBSL/history/TCD TCD-4711 *' | grep -q .; then
    echo "ok: the run's settings history is in %APPDATA%\\Quenta\\QuenBSL\\history"
else
    echo "FAILED: the run's settings history is not in %APPDATA%\\Quenta\\QuenBSL\\history"
    failures=$((failures + 1))
fi
# The window's update left the simulated TCD on 1.04 with its name and number.
check "the TCD the window updated" 0 "1\.04" identify --port COM9
check "its name and serial number kept" 0 "ROOFTOP" identify --port COM9 --settings
grep -q "TCD-4711" "$work/cli.txt" || {
    echo "FAILED: the serial number TCD-4711 is gone:"
    sed 's/^/    /' "$work/cli.txt"
    failures=$((failures + 1))
}

if [ "$failures" -ne 0 ]; then
    echo "$failures Windows check(s) failed"
    exit 1
fi
echo "All Windows checks passed."
