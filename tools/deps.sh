#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing, and
# any named on the command line (tools/test-windows.sh, tools/screenshot.sh,
# tools/package.sh, tools/test-package.sh, and tools/fuzz.sh: clang with its
# libFuzzer runtime, libclang-rt-14-dev, which clang only recommends).
# Quiet, non-interactive and idempotent; nothing comes from anywhere but Debian.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang-format srecord
          qt6-base-dev man-db "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "deps: run as root or install sudo to get: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
echo "Installing ${missing[*]} ..."
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
