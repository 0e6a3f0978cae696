#!/usr/bin/env bash
# Builds the packages of this version into dist/:
#   quenbsl_<version>_amd64.deb      the updater: windows, quenbsl-cli, menu
#                                    entries, icons, manuals, completion
#   quenbsl-sim_<version>_amd64.deb  the instrument simulator
#   quenbsl-setup-<version>.exe      the Windows installer (NSIS)
#   quenbsl-<version>-windows.zip    the Windows programs, to run uninstalled
# from the Release build in build-release/ and the Windows cross build in
# build-windows/ (tools/release_lib.sh), building what they lack. The version
# is the build's, as quenbsl-cli --version gives it. The Windows packages carry
# the windows quenbsl.exe and quenbsl-sensor.exe when the Windows build makes
# them, and quenbsl-cli.exe always.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/release_lib.sh

bash tools/deps.sh dpkg-dev file nsis "${windows_build_packages[@]}"

echo "== release builds"
build_linux_release quen_package_programs
build_windows_release quen_package_programs

version=$("$linux_build/bin/quenbsl-cli" --version | sed -n 's/^quenbsl-cli //p')
[ -n "$version" ] || { echo "package: quenbsl-cli --version gave no version" >&2; exit 1; }
dist=$PWD/dist
rm -rf "$dist"
mkdir -p "$dist"

echo "== Debian packages"
if ! (cd "$linux_build" && rm -f ./*.deb && cpack -G DEB) >"$linux_build/cpack.log" 2>&1; then
    cat "$linux_build/cpack.log" >&2
    exit 1
fi
for package in quenbsl quenbsl-sim; do
    mv "$linux_build/${package}_${version}_amd64.deb" "$dist/"
done

echo "== Windows zip and installer"
name=quenbsl-$version-windows
stage=$PWD/$windows_build/stage
rm -rf "$stage"
cmake --install "$windows_build" --component updater --prefix "$stage/$name" --strip >/dev/null
(cd "$stage" && cmake -E tar cf "$dist/$name.zip" --format=zip "$name")
windows=()
[ -f "$stage/$name/quenbsl.exe" ] && windows+=(-DHAVE_WINDOW)
[ -f "$stage/$name/quenbsl-sensor.exe" ] && windows+=(-DHAVE_SENSOR_WINDOW)
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$stage/$name" \
    -DICON="$PWD/$linux_build/icons/quenbsl.ico" -DOUTFILE="$dist/quenbsl-setup-$version.exe" \
    "${windows[@]}" packaging/windows/quenbsl.nsi

echo "== dist/"
(cd "$dist" && ls -l)
