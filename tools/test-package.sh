#!/usr/bin/env bash
# The packages as users install them. Makes them with tools/package.sh, then
# - Debian: installs both .deb files with apt-get on this machine, checks the
#   programs, manual pages, menu entries, icons and shell completion, starts
#   the windows offscreen, lets the installed quenbsl-cli identify the
#   installed simulator, removes both packages and checks nothing is left;
# - Windows: runs the installer silently in a throwaway wine prefix
#   (build-windows/wineprefix-setup/), checks the files, the Start-menu
#   shortcuts and the "Apps & features" entry, lets the installed
#   quenbsl-cli.exe identify the simulator through a mapped COM port,
#   uninstalls silently and checks that the program is gone and the user's
#   data folder and settings are not.
# apt-get needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sim_lib.sh
source tools/release_lib.sh
source tools/wine_lib.sh

bash tools/deps.sh desktop-file-utils man-db wine64 wine
bash tools/package.sh

version=$("$linux_build/bin/quenbsl-cli" --version | sed -n 's/^quenbsl-cli //p')
dist=$PWD/dist
debs=("$dist/quenbsl_${version}_amd64.deb" "$dist/quenbsl-sim_${version}_amd64.deb")
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
sims=()
failures=0
purge_packages() {
    "${as_root[@]}" apt-get purge -y -qq quenbsl quenbsl-sim >/dev/null 2>&1
}
cleanup() {
    for pid in "${sims[@]}"; do
        stop_sim "$pid"
    done
    stop_wine
    if dpkg-query -W -f='${Status}\n' quenbsl quenbsl-sim 2>/dev/null | grep -q "ok installed"; then
        purge_packages || true # a run cut short leaves nothing installed
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# check WHAT COMMAND...: counts a failure when COMMAND fails, and shows its output then.
check() {
    local what=$1
    shift
    if "$@" </dev/null >"$work/check.txt" 2>&1; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        sed 's/^/    /' "$work/check.txt"
        failures=$((failures + 1))
    fi
}
# outputs PATTERN COMMAND...: COMMAND succeeds and a line of its output matches PATTERN.
outputs() {
    local pattern=$1
    shift
    "$@" >"$work/output.txt" 2>&1 || { cat "$work/output.txt"; return 1; }
    tr -d '\r' <"$work/output.txt" | grep -Eq "$pattern" ||
        { cat "$work/output.txt"; echo "(no line matches /$pattern/)"; return 1; }
}
# quiet COMMAND...: COMMAND succeeds and prints nothing.
quiet() {
    if ! "$@" >"$work/output.txt" 2>&1 || [ -s "$work/output.txt" ]; then
        cat "$work/output.txt"
        return 1
    fi
}
# equal EXPECTED ACTUAL
equal() {
    [ "$1" = "$2" ] || { echo "wanted: $1"; echo "got:    $2"; return 1; }
}
# same WHAT EXPECTED ACTUAL
same() {
    check "$1" equal "$2" "$3"
}

# A home of its own for the programs this test starts: their settings and
# logs go there, not into the user's.
home=$work/home
mkdir -p "$home"
as_user=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share")

# ---------------------------------------------------------------------------
echo "== the Debian packages, installed with apt-get"
# A minimal image may keep dpkg from installing manual pages (a path-exclude of
# /usr/share/man in /etc/dpkg/dpkg.cfg.d); the test lets this package's pages
# through, since `man -w` is to find them.
apt_options=()
if grep -Eqs '^path-exclude[= ]+/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "note: dpkg leaves out /usr/share/man here; the test installs the packages' pages"
    apt_options=(-o 'Dpkg::Options::=--path-include=/usr/share/man/man1/quenbsl*')
fi
"${as_root[@]}" apt-get install -y -qq "${apt_options[@]}" "${debs[@]}" </dev/null >"$work/apt.txt" 2>&1 ||
    { cat "$work/apt.txt"; exit 1; }

same "the package's version is the build's" "$version" "$(dpkg-query -W -f='${Version}' quenbsl)"
for program in quenbsl quenbsl-sensor quenbsl-cli quenbsl-sim; do
    same "$program is in /usr/bin" "/usr/bin/$program" "$(command -v "$program")"
done
check "quenbsl-cli --help" outputs '^Usage: quenbsl-cli COMMAND' quenbsl-cli --help
check "quenbsl-cli --version" outputs "^quenbsl-cli $version\$" quenbsl-cli --version
for page in quenbsl-cli quenbsl quenbsl-sim; do
    check "man -w $page" outputs "^/usr/share/man/man1/$page\.1\.gz$" man -w "$page"
done
check "man -w quenbsl-sensor finds the window's page" \
    outputs '^/usr/share/man/man1/quenbsl\.1\.gz$' man -w quenbsl-sensor
check "man quenbsl-cli shows its exit statuses" outputs '^EXIT STATUS' env MANPAGER=cat man quenbsl-cli
for entry in quenbsl quenbsl-sensor; do
    check "desktop-file-validate $entry.desktop" \
        quiet desktop-file-validate "/usr/share/applications/$entry.desktop"
done
theme_icons() {
    for size in 16 22 24 32 48 64 128 256; do
        outputs "PNG image data, $size x $size," file "/usr/share/icons/hicolor/${size}x$size/apps/quenbsl.png" ||
            return 1
    done
}
check "the icon in the hicolor theme at 16 to 256 pixels" theme_icons
check "README.Debian explains the dialout group" \
    outputs 'usermod -aG dialout' cat /usr/share/doc/quenbsl/README.Debian
completion=/usr/share/bash-completion/completions/quenbsl-cli
check "complete -p quenbsl-cli after sourcing the completion" \
    outputs '^complete -F _quenbsl_cli quenbsl-cli$' bash -c "source $completion && complete -p quenbsl-cli"
check "the completion completes \"upd\" to update" outputs '^update$' bash -c \
    "source $completion && COMP_WORDS=(quenbsl-cli upd) COMP_CWORD=1 && _quenbsl_cli && echo \${COMPREPLY[*]}"
# runs_two_seconds PROGRAM: the window starts on the offscreen platform and is
# still running two seconds later (timeout's 124).
runs_two_seconds() {
    local status=0
    "${as_user[@]}" QT_QPA_PLATFORM=offscreen timeout 2 "$1" || status=$?
    [ "$status" -eq 124 ] || { echo "$1 ended with exit status $status"; return 1; }
}
check "quenbsl starts offscreen and runs for two seconds" runs_two_seconds quenbsl
check "quenbsl-sensor starts offscreen and runs for two seconds" runs_two_seconds quenbsl-sensor
start_sim quenbsl-sim "$work/deb-sim" --type TCD --version 1.03
sims+=("$sim_pid")
check "the installed quenbsl-cli identifies the installed quenbsl-sim" \
    outputs 'TCD.*1\.03' "${as_user[@]}" quenbsl-cli identify --port "$sim_port"
stop_sim "$sim_pid"

dpkg -L quenbsl quenbsl-sim | grep -v '^/\.$' >"$work/deb-files.txt"
check "apt-get purge quenbsl quenbsl-sim" purge_packages
# nothing_left: no file of the packages is left, nor a folder of theirs that
# no other package owns.
nothing_left() {
    local path left=0
    while IFS= read -r path; do
        if [ -L "$path" ] || [ -f "$path" ]; then
            echo "left: $path"
            left=1
        elif [ -d "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
            echo "left: $path/"
            left=1
        fi
    done <"$work/deb-files.txt"
    ! dpkg-query -W -f='${Status}\n' quenbsl quenbsl-sim 2>/dev/null | grep "ok installed" &&
        [ "$left" -eq 0 ]
}
check "nothing of the packages is left ($(wc -l <"$work/deb-files.txt") paths)" nothing_left

# ---------------------------------------------------------------------------
echo "== the Windows installer, under wine"
start_wine_prefix "$PWD/$windows_build/wineprefix-setup"
program_folder="$WINEPREFIX/drive_c/Program Files/Quenta/QuenBSL"
menu_folder="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QuenBSL"
windows_folder='C:\Program Files\Quenta\QuenBSL'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuenBSL'
settings_key='HKCU\Software\Quenta Devices, Inc\QuenBSL'
start_sim "$linux_build/bin/quenbsl-sim" "$work/setup-sim" --type TCD --version 1.03
sims+=("$sim_pid")
map_port com5 "$sim_port"

# registry_value KEY NAME: the value's data as `reg query` shows it.
registry_value() {
    "$wine" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 \{1,\}REG_[A-Z_]* \{1,\}//p"
}
# names_in FOLDER: the names in FOLDER, sorted, separated by commas.
names_in() {
    (cd "$1" 2>/dev/null && ls -1 | LC_ALL=C sort | paste -sd,)
}
# shortcut_to LINK WORDS...: the shortcut holds each of WORDS (its target,
# arguments and working folder are stored as text).
shortcut_to() {
    local link=$1 words
    shift
    words=$(strings "$link"; strings -el "$link")
    for word in "$@"; do
        grep -qF -- "$word" <<<"$words" || { echo "$link does not hold \"$word\""; return 1; }
    done
}

# installs SETUP STAGE: installs with SETUP silently, checks what it installed
# against the programs in STAGE, runs the installed quenbsl-cli.exe, uninstalls
# silently and checks what is gone and what is kept.
installs() {
    local setup=$1 stage=$2 program
    check "$(basename "$setup") /S" "$wine" "$setup" /S
    same "the program folder holds the programs, the icon and the uninstaller" \
        "$( (names_in "$stage" | tr , '\n'; echo quenbsl.ico; echo uninstall.exe) | LC_ALL=C sort | paste -sd,)" \
        "$(names_in "$program_folder")"
    for program in "$stage"/*.exe; do
        check "$(basename "$program") is the one built" cmp "$program" "$program_folder/$(basename "$program")"
    done

    local shortcuts="QuenBSL Command Prompt.lnk"
    [ -f "$stage/quenbsl-sensor.exe" ] && shortcuts="Digital Sensor Firmware Updater.lnk,$shortcuts"
    [ -f "$stage/quenbsl.exe" ] && shortcuts="$shortcuts,TCD Firmware Updater.lnk"
    same "the Start-menu shortcuts (for all users)" "$shortcuts" "$(names_in "$menu_folder")"
    check "the command prompt shortcut runs quenbsl-cli --help in the program folder" shortcut_to \
        "$menu_folder/QuenBSL Command Prompt.lnk" 'cmd.exe' '/k quenbsl-cli.exe --help' "$windows_folder"
    if [ -f "$stage/quenbsl.exe" ]; then
        check "the TCD Firmware Updater shortcut starts quenbsl.exe" shortcut_to \
            "$menu_folder/TCD Firmware Updater.lnk" "$windows_folder\\quenbsl.exe"
    fi
    if [ -f "$stage/quenbsl-sensor.exe" ]; then
        check "the Digital Sensor Firmware Updater shortcut starts quenbsl-sensor.exe" shortcut_to \
            "$menu_folder/Digital Sensor Firmware Updater.lnk" "$windows_folder\\quenbsl-sensor.exe"
    fi

    same "Apps & features: DisplayName" QuenBSL "$(registry_value "$uninstall_key" DisplayName)"
    same "Apps & features: DisplayVersion is the build's" "$version" \
        "$(registry_value "$uninstall_key" DisplayVersion)"
    same "Apps & features: Publisher" "Quenta Devices, Inc" "$(registry_value "$uninstall_key" Publisher)"
    same "Apps & features: DisplayIcon" "$windows_folder\\quenbsl.ico" \
        "$(registry_value "$uninstall_key" DisplayIcon)"
    same "Apps & features: QuietUninstallString" "\"$windows_folder\\uninstall.exe\" /S" \
        "$(registry_value "$uninstall_key" QuietUninstallString)"
    # EstimatedSize is in KiB; GetSize rounds each file down.
    local bytes estimated
    bytes=$(cat "$program_folder"/* | wc -c)
    estimated=$(($(registry_value "$uninstall_key" EstimatedSize)))
    check "Apps & features: EstimatedSize $estimated KiB for $bytes bytes" \
        test $((bytes / 1024 - estimated)) -ge 0 -a $((bytes / 1024 - estimated)) -le 4

    local cli=("$wine" "$windows_folder\\quenbsl-cli.exe")
    check "the installed quenbsl-cli.exe --version" outputs "^quenbsl-cli $version" "${cli[@]}" --version
    check "the installed quenbsl-cli.exe identifies the simulator on COM5" \
        outputs 'TCD.*1\.03' "${cli[@]}" identify --port COM5 -v
    # What the user has made: the error log of that run, and a setting of the window.
    local log_file
    log_file=$(find "$WINEPREFIX/drive_c/users" -path '*/Quenta/QuenBSL/TCD Firmware Updater.errors.txt' |
        head -n 1)
    check "the run's error log is in the user's data folder" test -s "$log_file"
    "$wine" reg add "$settings_key" /v CommPort /t REG_SZ /d COM5 /f </dev/null >/dev/null 2>&1

    # uninstall.exe /S hands over to a copy of itself and returns at once; the
    # copy's last step removes the uninstall entry.
    check "uninstall.exe /S" "$wine" "$program_folder/uninstall.exe" /S
    for _ in $(seq 120); do
        [ -n "$(registry_value "$uninstall_key" DisplayName)" ] || break
        sleep 0.5
    done
    check "the program folder is gone" test ! -e "$program_folder"
    check "Program Files\\Quenta is gone" test ! -e "$(dirname "$program_folder")"
    check "the Start-menu folder is gone" test ! -e "$menu_folder"
    same "the uninstall entry is gone" "" "$(registry_value "$uninstall_key" DisplayName)"
    check "the user's data folder is kept" test -s "$log_file"
    same "the user's settings are kept" COM5 "$(registry_value "$settings_key" CommPort)"
}

stage=$windows_build/stage/quenbsl-$version-windows
installs "$dist/quenbsl-setup-$version.exe" "$stage"
# Until the Windows build makes the windows, an installer with stand-ins for
# them (copies of quenbsl-cli.exe) shows that their files and shortcuts come
# and go with them.
if ! [ -f "$stage/quenbsl.exe" ]; then
    echo "== the installer with stand-ins for quenbsl.exe and quenbsl-sensor.exe"
    mkdir -p "$work/stand-ins"
    for program in quenbsl-cli quenbsl quenbsl-sensor; do
        cp "$stage/quenbsl-cli.exe" "$work/stand-ins/$program.exe"
    done
    makensis -V2 -WX -DVERSION="$version" -DSTAGE="$work/stand-ins" \
        -DICON="$PWD/$linux_build/icons/quenbsl.ico" -DOUTFILE="$work/quenbsl-setup-stand-ins.exe" \
        -DHAVE_WINDOW -DHAVE_SENSOR_WINDOW packaging/windows/quenbsl.nsi
    installs "$work/quenbsl-setup-stand-ins.exe" "$work/stand-ins"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "All package checks passed."
