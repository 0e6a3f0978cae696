# Shell helpers shared by the scripts that run quenbsl-sim: source this file.

# start_sim SIM OUT ARGS...: starts the simulator SIM with ARGS in the
# background, its output in OUT.out and OUT.err; sets sim_pid and sim_port
# (the /dev/pts/N it prints first). Fails when no port comes within 10 s.
start_sim() {
    local sim=$1 out=$2
    shift 2
    : >"$out.out" # there before the simulator's shell opens it, for the reads below
    "$sim" "$@" >"$out.out" 2>"$out.err" &
    sim_pid=$!
    sim_port=""
    for _ in $(seq 100); do
        sim_port=$(sed -n 's/^PORT //p' "$out.out" | head -n 1)
        [ -n "$sim_port" ] && return 0
        if ! kill -0 "$sim_pid" 2>/dev/null; then
            cat "$out.err" >&2
            echo "the simulator stopped before it gave its port" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "the simulator gave no port" >&2
    return 1
}

# stop_sim PID: stops a simulator the way a user does (it then writes its
# memory dump) and waits for it.
stop_sim() {
    kill -INT "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# flash_holds_image DUMP IMAGE: whether the simulated flash in DUMP holds the
# TI-Text file IMAGE exactly as srecord reads it, outside the loader's area
# 0xFA00-0xFDFF that an update never touches.
flash_holds_image() {
    local dump=$1 image=$2 expected
    expected=$(mktemp)
    srec_cat "$image" -ti-txt -fill 0xFF 0 0x10000 -o "$expected" -binary
    local result=0
    if ! [ -s "$dump" ] ||
        ! cmp -s -i $((0x1000)) -n $((0xFA00 - 0x1000)) "$dump" "$expected" ||
        ! cmp -s -i $((0xFE00)) -n $((0x10000 - 0xFE00)) "$dump" "$expected"; then
        result=1
    fi
    rm -f "$expected"
    return $result
}
