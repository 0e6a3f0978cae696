#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (a build folder of their own).
#
#   bash tools/fuzz.sh --list            names the targets
#   bash tools/fuzz.sh TARGET SECONDS    fuzzes one target; prints executions,
#                                        executions per second and coverage
#   bash tools/fuzz.sh --replay          runs every seed and regression input once
#   bash tools/fuzz.sh --ci [SECONDS]    replays, then fuzzes each target (60 s)
#
# A run starts from the target's seeds (tests/fuzz/corpus/TARGET) and its
# regression inputs (tests/fuzz/regressions/TARGET) and keeps what it finds in
# build-fuzz/runs/TARGET/: new inputs in corpus/, a failing input as crash-*,
# leak-*, timeout-* or oom-*. Put a failing input into the regressions folder
# once its fault is mended. Any report ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(ti_text ti_file settings_file answers)
out=build-fuzz

usage() {
    sed -n '4,8p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build() {
    bash tools/deps.sh clang libclang-rt-14-dev
    echo "== building the fuzz targets in $out"
    mkdir -p "$out"
    CXX=clang++ cmake -S . -B "$out" -G Ninja -DQUEN_FUZZ=ON -DQUEN_BUILD_TESTS=OFF \
        -DQUEN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/configure.log" 2>&1 || {
        cat "$out/configure.log" >&2
        exit 1
    }
    if grep -q "QUEN_FUZZ: " "$out/configure.log"; then
        grep -A2 "QUEN_FUZZ: " "$out/configure.log" >&2
        echo "fuzz: no fuzz targets can be built here; nothing was run" >&2
        exit 1
    fi
    cmake --build "$out" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" |
        { grep -v -E '^\[[0-9]+/[0-9]+\] ' || true; }
}

known() {
    local t
    for t in "${targets[@]}"; do
        [ "$t" = "$1" ] && return 0
    done
    echo "fuzz: no target '$1'; bash tools/fuzz.sh --list names them" >&2
    exit 2
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The seed and regression folders of a target that exist.
inputs() {
    local folder
    for folder in tests/fuzz/corpus/$1 tests/fuzz/regressions/$1; do
        [ -d "$folder" ] && echo "$folder"
    done
}

replay() {
    local t
    for t in "${targets[@]}"; do
        mapfile -t folders < <(inputs "$t")
        local count
        count=$(find "${folders[@]}" -type f | wc -l)
        echo "== replaying $count inputs of $t"
        "$out/fuzz/fuzz_$t" -runs=0 -timeout=10 "${folders[@]}" >"$out/replay-$t.log" 2>&1 || {
            tail -n 60 "$out/replay-$t.log" >&2
            echo "fuzz: an input of $t fails (whole output in $out/replay-$t.log)" >&2
            exit 1
        }
    done
}

run() {
    local t=$1 seconds=$2 work=$out/runs/$1
    mkdir -p "$work/corpus"
    mapfile -t folders < <(inputs "$t")
    echo "== fuzzing $t for $seconds s (finds kept in $work)"
    local status=0
    "$out/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -dict="tests/fuzz/dict/$t.dict" -artifact_prefix="$work/" "$work/corpus" "${folders[@]}" \
        >"$work/fuzz.log" 2>&1 || status=$?
    local done_line executions rate
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/fuzz.log" | tail -n 1 || true)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/fuzz.log")
    if [ "$status" -ne 0 ]; then
        grep -E -B2 -A40 'ERROR: |runtime error|==ERROR|deadly signal|round trip|fuzz check failed' \
            "$work/fuzz.log" | head -n 80 >&2 || tail -n 60 "$work/fuzz.log" >&2
        echo "fuzz: $t found a fault (exit $status); the input is in $work/, the log in $work/fuzz.log" >&2
        exit 1
    fi
    local coverage edges
    coverage=$(echo "$done_line" | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/([^ ]+).*/\1 edges, \2 features, corpus \3 inputs (\4)/')
    edges=$(sed -n 's/^INFO: Loaded 1 modules *(\([0-9]*\) inline.*/\1/p' "$work/fuzz.log" | head -n 1)
    echo "$t: ${executions:-?} executions in $seconds s, ${rate:-?} exec/s, coverage ${coverage:-?}" \
        "of ${edges:-?} instrumented edges"
}

case "${1:-}" in
--list)
    printf '%s\n' "${targets[@]}"
    ;;
--replay)
    build
    replay
    ;;
--ci)
    seconds=${2:-60}
    build
    replay
    for t in "${targets[@]}"; do
        run "$t" "$seconds"
    done
    ;;
"" | -*)
    usage
    ;;
*)
    known "$1"
    [[ "${2:-}" =~ ^[0-9]+$ ]] || usage
    build
    run "$1" "$2"
    ;;
esac
