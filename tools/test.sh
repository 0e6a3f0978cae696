#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, checks
# the formatting against .clang-format and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh

echo "== formatting"
mapfile -t sources < <(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' \
                                                           'tests/*.h' 'bench/*.cpp' 'bench/*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== build (sanitizers on)"
cmake -S . -B build-test -G Ninja -DQUEN_SANITIZE=ON -DQUEN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
# Ninja's one line per compiled file is left out; warnings and errors stay.
cmake --build build-test -j"$(nproc)" | { grep -v -E '^\[[0-9]+/[0-9]+\] ' || true; }

echo "== tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Starting and passing tests are left out of the listing; a failing one shows
# its whole output, and CTest's summary ends the run.
ctest --test-dir build-test -j"$(nproc)" --output-on-failure |
    { grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' ||
        true; }
