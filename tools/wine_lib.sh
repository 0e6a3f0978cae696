# wine as CI has it, for the scripts that run the Windows programs: source this
# file, then start_wine_prefix FOLDER. As root, with no display and no input:
# no window driver is loaded, the mono and gecko installers are never offered,
# and wine makes no Linux menu entries of the shortcuts that installers create.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# start_wine_prefix FOLDER: a new prefix in FOLDER, with one persistent server
# for every run that follows. wineboot also starts wine's own services now, so
# that no later run's output pipe is held open by them.
start_wine_prefix() {
    export WINEPREFIX=$1
    "$wineserver" -k >/dev/null 2>&1 || true # a server left by a run that was cut short
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p >/dev/null 2>&1
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
}

# stop_wine: ends the prefix's server and every program still running in it.
stop_wine() {
    if [ -n "${WINEPREFIX:-}" ]; then
        "$wineserver" -k 2>/dev/null || true
    fi
}

# map_port comN SIM_PORT: COMn reaches the simulator's pseudo-terminal.
map_port() {
    ln -sfn "$2" "$WINEPREFIX/dosdevices/$1"
}
