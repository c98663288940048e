#!/bin/sh
# Builds the libFuzzer targets (clang, in build-fuzz) and runs each one for
# a chosen time, keeping what it learns in build-fuzz/corpus/NAME and what
# it finds in build-fuzz/findings/NAME/. Prints the executions reached.
#
#     sh scripts/fuzz.sh [SECONDS [TARGET...]]
#
# SECONDS defaults to 600 a target; TARGET is a name like gpk_read (all
# targets when none is given). FUZZ_JOBS=N runs N targets at once. Exits
# with status 1 when a target failed (its log's end is shown).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
    set -- $(for d in fuzz/corpus/*/; do basename "$d"; done)
fi
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DLANTERNIX_FUZZ=ON -DBUILD_TESTING=OFF > /dev/null
targets=""
for name in "$@"; do targets="$targets ${name}_fuzz"; done
# shellcheck disable=SC2086
cmake --build build-fuzz -j2 --target $targets

run_one() {
    name=$1
    corpus="$root/build-fuzz/corpus/$name"
    findings="$root/build-fuzz/findings/$name"
    mkdir -p "$corpus" "$findings"
    log="$root/build-fuzz/$name.log"
    # Absolute paths: some targets change their working folder. Output of
    # the code under test is dropped (-close_fd_mask); reports still show.
    status=0
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$root/build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=4096 -timeout=20 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "$root/fuzz/corpus/$name" > "$log" 2>&1 || status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(find "$findings" -type f | wc -l)
    echo "$name: ${executions:-?} executions in ${seconds} s, corpus $(ls "$corpus" | wc -l) inputs," \
        "exit $status, $found finding(s) in build-fuzz/findings/$name"
    if [ "$status" -ne 0 ]; then
        tail -40 "$log"
        echo "$name" >> "$failed"
    fi
}

# Targets that failed (a crash, a leak, a sanitizer report, a time-out).
failed="$root/build-fuzz/failed"
: > "$failed"

jobs=${FUZZ_JOBS:-1}
running=0
for name in "$@"; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait
if [ -s "$failed" ]; then
    echo "Fuzz targets failed: $(tr '\n' ' ' < "$failed")" >&2
    exit 1
fi
