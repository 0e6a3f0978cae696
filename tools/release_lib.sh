# The release builds that tools/test-windows.sh tests and tools/package.sh
# packs, kept in one place so that each is built once: source this file.
#   build-release/  the native Release build: the programs, the simulator and
#                   the firmware embedding tool that the cross build runs
#   build-windows/  the mingw-w64 cross build for 64-bit Windows

linux_build=build-release
windows_build=build-windows
# What the cross build needs from Debian (GoogleTest's sources for its tests).
windows_build_packages=(g++-mingw-w64-x86-64-posix googletest)

# build_linux_release TARGET...: builds TARGETs in build-release/.
build_linux_release() {
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUEN_BUILD_TESTS=OFF \
        -DQUEN_BUILD_BENCH=OFF >/dev/null
    cmake --build "$linux_build" -j"$(nproc)" --target "$@"
}

# build_windows_release [TARGET...]: builds TARGETs (without any, everything)
# in build-windows/, with the firmware tool of build-release/ (built first).
build_windows_release() {
    local targets=()
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    build_linux_release quen_embed_firmware
    cmake -S . -B "$windows_build" -G Ninja --no-warn-unused-cli \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release \
        -DQUEN_HOST_EMBED_FIRMWARE="$PWD/$linux_build/bin/quen_embed_firmware" >/dev/null
    cmake --build "$windows_build" -j"$(nproc)" "${targets[@]}"
}
