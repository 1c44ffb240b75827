#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang-14 with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ (or $TINTRIX_FUZZ_DIR), replays
# every committed corpus, then runs each target for a while.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   replay, then fuzz each target SECONDS (30)
#   scripts/fuzz.sh --replay [TARGET...]    only replay the corpora (regression)
#   scripts/fuzz.sh --merge [TARGET...]     fold what the runs found into fuzz/corpus/
#
# New inputs go to build-fuzz/corpus/<target>/ (fuzz/corpus/ is only read), a
# failing input to build-fuzz/artifacts/; replay one with
# build-fuzz/fuzz/fuzz_<target> <file>. Targets run side by side,
# $TINTRIX_FUZZ_JOBS at a time (default: the cores, as memory allows).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=run
seconds=30
case "${1:-}" in
--replay) mode=replay; shift ;;
--merge) mode=merge; shift ;;
'' | *[!0-9]*) ;;
*) seconds=$1; shift ;;
esac

all=(displaypoll settingsread memorydownload keycommands decoders datafile portname simcontrol
     standardfiles linelog)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
for t in "${targets[@]}"; do
    [[ " ${all[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target $t (${all[*]})" >&2; exit 2; }
done

build=${TINTRIX_FUZZ_DIR:-build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTINTRIX_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"
mkdir -p "$build/logs" "$build/artifacts"

# A fuzzer process takes up to about 600 MB.
jobs=${TINTRIX_FUZZ_JOBS:-}
if [ -z "$jobs" ]; then
    jobs=$(nproc)
    memory=$(awk '/MemAvailable/ { print int($2 / 1024 / 600) }' /proc/meminfo)
    ((memory >= 1 && memory < jobs)) && jobs=$memory
fi

# Runs "$1 <target>" for each target, $jobs at a time, and prints what each
# printed, in the targets' order.
each() {
    local running=0 failed=0
    for t in "${targets[@]}"; do
        "$1" "$t" >"$build/logs/$t.$1.summary" &
        running=$((running + 1))
        if ((running >= jobs)); then
            wait -n || failed=1
            running=$((running - 1))
        fi
    done
    while ((running > 0)); do
        wait -n || failed=1
        running=$((running - 1))
    done
    for t in "${targets[@]}"; do cat "$build/logs/$t.$1.summary"; done
    return $failed
}

replay() {
    local t=$1 log="$build/logs/$1.replay.log"
    if "$build/fuzz/fuzz_$t" -runs=0 -timeout=25 -artifact_prefix="$build/artifacts/$t-" \
        "fuzz/corpus/$t" >"$log" 2>&1; then
        printf '  %-15s %5s inputs replayed, no fault\n' "$t" \
            "$(find "fuzz/corpus/$t" -type f | wc -l)"
    else
        printf '  %-15s FAULT while replaying the corpus:\n' "$t"
        grep -E -A12 'broken promise|ERROR|runtime error' "$log" | head -40 | sed 's/^/    /'
        return 1
    fi
}

fuzz() {
    local t=$1 log="$build/logs/$1.fuzz.log"
    mkdir -p "$build/corpus/$t"
    if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
        "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        local runs cov
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1)
        printf '  %-15s %9s executions in %ss (%s/s), %s, %s new inputs\n' "$t" "$runs" \
            "$seconds" "$((runs / seconds))" "$cov" "$(find "$build/corpus/$t" -type f | wc -l)"
    else
        printf '  %-15s FAULT found, the input saved as %s:\n' "$t" \
            "$(sed -n 's/.*Test unit written to //p' "$log" | head -1)"
        grep -E -A12 'broken promise|ERROR|runtime error' "$log" | head -40 | sed 's/^/    /'
        return 1
    fi
}

merge() {
    local t=$1
    "$build/fuzz/fuzz_$t" -merge=1 "fuzz/corpus/$t" "$build/corpus/$t" \
        >"$build/logs/$t.merge.log" 2>&1
    printf '  %-15s corpus now %s inputs\n' "$t" "$(find "fuzz/corpus/$t" -type f | wc -l)"
}

case $mode in
merge)
    echo "== Folding new inputs into fuzz/corpus/"
    each merge
    ;;
*)
    echo "== Fuzz corpora replayed (regression)"
    each replay
    if [ "$mode" = run ]; then
        echo "== Each fuzz target run for ${seconds}s ($jobs at a time)"
        each fuzz
    fi
    ;;
esac
