#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, checks
# the formatting against .clang-format and runs every test.
#   bash tools/test.sh          the sanitizer build in build-test, every test
#   bash tools/test.sh --tsan   a ThreadSanitizer build in build-tsan: the tests
#                               where threads meet (the window and its logic,
#                               whose runs have a worker thread, the update
#                               layer's runs against the simulator, the error
#                               log written from several threads and
#                               quenbsl-cli updating several ports at once)
set -euo pipefail
cd "$(dirname "$0")/.."

tsan=0
case "${1:-}" in
--tsan) tsan=1 ;;
"") ;;
*) echo "usage: bash tools/test.sh [--tsan]" >&2; exit 2 ;;
esac

bash tools/deps.sh

# Ninja's one line per compiled file is left out; warnings and errors stay.
quiet_build() {
    { grep -v -E '^\[[0-9]+/[0-9]+\] ' || true; }
}
# Starting and passing tests are left out of the listing; a failing one shows
# its whole output, and CTest's summary ends the run.
quiet_tests() {
    { grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' ||
        true; }
}

if [ "$tsan" = 1 ]; then
    echo "== build (ThreadSanitizer)"
    cmake -S . -B build-tsan -G Ninja -DQUEN_TSAN=ON -DQUEN_WERROR=ON -DQUEN_BUILD_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build-tsan -j"$(nproc)" --target ui_tests ui_fit_tests update_tests \
        update_sim_tests window_run_tests log_thread_tests multi_update_cli_tests | quiet_build
    echo "== tests (ThreadSanitizer)"
    # Any report fails its test. The suppressions name Qt's libraries only
    # (the file says why). One test at a time: the sanitizer slows the
    # simulator several times over, and two runs side by side would bring
    # its answers near the protocol's time-outs. The fault matrix is left to
    # the AddressSanitizer build (bash tools/test.sh): its line drops are
    # timed against the simulator's restart, which the slowdown moves (it
    # then fails without any report).
    export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/ui/tsan_suppressions.txt"
    ctest --test-dir build-tsan -j1 --output-on-failure -L threads -E FaultMatrix | quiet_tests
    exit 0
fi

echo "== formatting"
mapfile -t sources < <(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' \
                                                           'tests/*.h' 'bench/*.cpp' 'bench/*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== build (sanitizers on)"
cmake -S . -B build-test -G Ninja -DQUEN_SANITIZE=ON -DQUEN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-test -j"$(nproc)" | quiet_build

echo "== tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test -j"$(nproc)" --output-on-failure | quiet_tests
