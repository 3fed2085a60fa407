# Shared by the transfer benchmarks (source it): reading the lines of the
# bench programs (key=value pairs, see transfer_bench.cpp and
# multitransfer_bench.cpp), medians, and the bounds they are held to. Each
# check prints its figures and returns 1 when one is out of its bound.

# field KEY LINE: the value of KEY in a line of key=value pairs.
field() { sed -E "s/.* $1=([-0-9.]+).*/\\1/" <<<"$2"; }

# median VALUE...: their median, to three decimals.
median() { python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3f}')" "$@"; }

# rounds_against_curl ROUNDS BOUND CURL PROGRAM: ROUNDS rounds of the commands
# CURL (prints curl's seconds) and PROGRAM (prints the program's line), taking
# turns at going first, so that both meet the machine alike. Shows the rounds,
# the medians from the first tick and from the click and their ratios to
# curl's, and the largest growth of memory. Out of bounds: the median ratio
# from the first tick above BOUND, or a growth of 32 MiB or more.
rounds_against_curl() {
    local rounds=$1 bound=$2 curl_command=$3 program_command=$4
    local curl_times=() tick_times=() click_times=() growths=() round c p
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) = 1 ]; then
            c=$($curl_command)
            p=$($program_command)
        else
            p=$($program_command)
            c=$($curl_command)
        fi
        curl_times+=("$c")
        tick_times+=("$(field seconds "$p")")
        click_times+=("$(field from_start "$p")")
        growths+=("$(field growth_kib "$p")")
        echo "   round $round: curl_seconds=$c $p"
    done
    local curl tick click growth_kib ratio_tick ratio_click result=0
    curl=$(median "${curl_times[@]}")
    tick=$(median "${tick_times[@]}")
    click=$(median "${click_times[@]}")
    ratio_tick=$(python3 -c "print(f'{$tick / $curl:.2f}')")
    ratio_click=$(python3 -c "print(f'{$click / $curl:.2f}')")
    growth_kib=$(printf '%s\n' "${growths[@]}" | sort -n | tail -1)
    echo "   median: curl ${curl} s, program ${tick} s from the first tick, ${click} s from the click"
    echo "   ratio from the first tick ${ratio_tick} (bound <= ${bound}), from the click ${ratio_click}"
    echo "   largest memory growth $((growth_kib / 1024)) MiB (bound < 32 MiB)"
    python3 -c "import sys; sys.exit(0 if $tick <= $bound * $curl else 1)" || {
        echo "   OUT OF BOUNDS: ratio from the first tick ${ratio_tick}"
        result=1
    }
    [ "$growth_kib" -lt $((32 * 1024)) ] || {
        echo "   OUT OF BOUNDS: memory growth $((growth_kib / 1024)) MiB"
        result=1
    }
    return $result
}

# click_to_finish ROUNDS PROGRAM [ARGUMENT...]: ROUNDS runs of the command
# PROGRAM (prints the program's line). Shows the first line and the median
# time from the click on "开始下载" to the finished list. Out of bounds: 0.5 s
# or more.
click_to_finish() {
    local rounds=$1
    shift
    local clicks=() round line median_click
    for round in $(seq "$rounds"); do
        line=$("$@")
        clicks+=("$(field from_start "$line")")
        [ "$round" != 1 ] || echo "   $line"
    done
    median_click=$(median "${clicks[@]}")
    echo "   median ${median_click} s from the click to the finished list (bound < 0.5 s; rounds: ${clicks[*]})"
    python3 -c "import sys; sys.exit(0 if $median_click < 0.5 else 1)" || {
        echo "   OUT OF BOUNDS: ${median_click} s"
        return 1
    }
}
