# Shared by the transfer benchmarks (source it): the bench data, curl timed by
# its own process accounting, busy programs beside the measurement, reading
# the lines of the bench programs (key=value pairs, see transfer_bench.cpp and
# multitransfer_bench.cpp), medians, and the bounds they are held to. Each
# check prints its figures and returns 1 when one is out of its bound.
#
# The bounds, the same in every section that has them:
#   wall-clock time      median of the rounds' ratios program/curl <= 1.1
#                        (the program from the click on "开始下载" to the
#                        finished list, curl from its start to its end)
#   processor time       median of the rounds' ratios program/curl <= 1.0
#                        (the program's process from the click to the
#                        finished list, every thread; curl's whole process as
#                        the system accounts it when curl ends)
#   memory               the largest growth of resident memory < 32 MiB
#   many small files     median from the click to the finished list < 0.5 s

BENCH_TOOL=${BENCH_TOOL:-$(dirname "${BASH_SOURCE[0]}")/benchtool.py}
WALL_RATIO_BOUND=1.10
CPU_RATIO_BOUND=1.00
GROWTH_BOUND_KIB=$((32 * 1024))
CLICK_BOUND_SECONDS=0.5

# bench_data PATH SIZE NAME: the same bytes for the same name on every run,
# immune to the program's type detection (see benchtool.py).
bench_data() { python3 "$BENCH_TOOL" data "$1" "$2" "$3"; }

# start_busy N: N programs spinning on the processor beside the measurement,
# so that the figures are those of a machine that is busy with other work
# (BUSY_PIDS; stop_busy ends them).
BUSY_PIDS=()
start_busy() {
    local i
    for i in $(seq "$1"); do
        python3 "$BENCH_TOOL" busy &
        BUSY_PIDS+=($!)
    done
}
stop_busy() {
    local pid
    for pid in "${BUSY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${BUSY_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    BUSY_PIDS=()
}

# timed_curl ARGUMENT...: runs curl and prints "wall cpu" of its process.
timed_curl() {
    local figures
    figures=$(mktemp)
    local status=0
    python3 "$BENCH_TOOL" timed "$figures" curl "$@" || status=$?
    cat "$figures"
    rm -f "$figures"
    return $status
}

# field KEY LINE: the value of KEY in a line of key=value pairs.
field() { sed -E "s/.* $1=([-0-9.]+).*/\\1/" <<<" $2"; }

# median VALUE...: their median, to three decimals.
median() { python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3f}')" "$@"; }

# ratio A B: A / B to two decimals.
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / max(float(sys.argv[2]), 1e-9):.2f}')" "$1" "$2"; }

# at_most VALUE BOUND: VALUE <= BOUND.
at_most() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)" "$1" "$2"; }

# below VALUE BOUND: succeeds when VALUE < BOUND.
below() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$1" "$2"; }

# growth_within KIB: succeeds when a memory growth of KIB stays under the
# bound; says so otherwise.
growth_within() {
    [ "$1" -lt "$GROWTH_BOUND_KIB" ] || {
        echo "   OUT OF BOUNDS: memory growth $(($1 / 1024)) MiB"
        return 1
    }
}

# largest VALUE...: the largest.
largest() { printf '%s\n' "$@" | sort -n | tail -1; }

# rounds_against_curl ROUNDS CURL PROGRAM: ROUNDS rounds of the commands CURL
# (prints curl's "wall cpu") and PROGRAM (prints the program's line), taking
# turns at going first, so that both meet the machine alike. Shows the rounds,
# the medians of the wall-clock and processor times and of the rounds'
# ratios, and the largest growth of memory; holds the bounds above.
rounds_against_curl() {
    local rounds=$1 curl_command=$2 program_command=$3
    local curl_walls=() curl_cpus=() walls=() ticks=() cpus=() growths=() wall_ratios=() cpu_ratios=()
    local round c p
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) = 1 ]; then
            c=$($curl_command)
            p=$($program_command)
        else
            p=$($program_command)
            c=$($curl_command)
        fi
        local curl_wall=${c% *} curl_cpu=${c#* }
        curl_walls+=("$curl_wall")
        curl_cpus+=("$curl_cpu")
        walls+=("$(field from_start "$p")")
        ticks+=("$(field seconds "$p")")
        cpus+=("$(field cpu_seconds "$p")")
        growths+=("$(field growth_kib "$p")")
        wall_ratios+=("$(ratio "${walls[-1]}" "$curl_wall")")
        cpu_ratios+=("$(ratio "${cpus[-1]}" "$curl_cpu")")
        echo "   round $round: curl wall_seconds=$curl_wall cpu_seconds=$curl_cpu | $p"
    done
    local wall_ratio cpu_ratio growth_kib result=0
    wall_ratio=$(median "${wall_ratios[@]}")
    cpu_ratio=$(median "${cpu_ratios[@]}")
    growth_kib=$(largest "${growths[@]}")
    echo "   median wall-clock: curl $(median "${curl_walls[@]}") s, program $(median "${walls[@]}") s from the click ($(median "${ticks[@]}") s from the first tick)"
    echo "   median processor time: curl $(median "${curl_cpus[@]}") s, program $(median "${cpus[@]}") s"
    echo "   median ratios program/curl: wall-clock ${wall_ratio} (bound <= ${WALL_RATIO_BOUND}; rounds ${wall_ratios[*]}), processor time ${cpu_ratio} (bound <= ${CPU_RATIO_BOUND}; rounds ${cpu_ratios[*]})"
    echo "   largest memory growth $((growth_kib / 1024)) MiB (${growth_kib} KiB; bound < 32 MiB)"
    at_most "$wall_ratio" "$WALL_RATIO_BOUND" || {
        echo "   OUT OF BOUNDS: wall-clock ratio ${wall_ratio}"
        result=1
    }
    at_most "$cpu_ratio" "$CPU_RATIO_BOUND" || {
        echo "   OUT OF BOUNDS: processor-time ratio ${cpu_ratio}"
        result=1
    }
    growth_within "$growth_kib" || result=1
    return $result
}

# click_to_finish ROUNDS PROGRAM [ARGUMENT...]: ROUNDS runs of the command
# PROGRAM (prints the program's line). Shows the first line, the median time
# from the click on "开始下载" to the finished list, the median processor
# time and the largest growth of memory. Out of bounds: a median of 0.5 s or
# more, or a growth of 32 MiB or more.
click_to_finish() {
    local rounds=$1
    shift
    local clicks=() cpus=() growths=() round line median_click growth_kib result=0
    for round in $(seq "$rounds"); do
        line=$("$@")
        clicks+=("$(field from_start "$line")")
        cpus+=("$(field cpu_seconds "$line")")
        growths+=("$(field growth_kib "$line")")
        [ "$round" != 1 ] || echo "   $line"
    done
    median_click=$(median "${clicks[@]}")
    growth_kib=$(largest "${growths[@]}")
    echo "   median ${median_click} s from the click to the finished list (bound < ${CLICK_BOUND_SECONDS} s; rounds: ${clicks[*]}), processor time $(median "${cpus[@]}") s, largest memory growth $((growth_kib / 1024)) MiB (bound < 32 MiB)"
    below "$median_click" "$CLICK_BOUND_SECONDS" || {
        echo "   OUT OF BOUNDS: ${median_click} s"
        result=1
    }
    growth_within "$growth_kib" || result=1
    return $result
}

# same_file SERVED RECEIVED WHO: the received file is byte-identical to the
# served one; otherwise says how (missing, or saved under another type) and
# marks the run ($WORK/different).
same_file() {
    local served=$1 received=$2 who=$3
    if [ ! -e "$received" ]; then
        local others
        others=$(ls "${received%.*}".* 2>/dev/null | tr '\n' ' ' || true)
        echo "$who: $(basename "$received") is missing${others:+ (found instead: $others)}" >&2
        touch "$WORK/different"
    elif ! cmp -s "$served" "$received"; then
        echo "$who: $(basename "$received") differs from the served file" >&2
        touch "$WORK/different"
    fi
}
