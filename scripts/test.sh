#!/bin/sh
# Installs what is missing, builds Lanternix and runs every test: once in a
# plain build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --test
for variant in build:OFF build-asan:ON; do
    dir=${variant%%:*}
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DLANTERNIX_SANITIZE="${variant##*:}" > /dev/null
    cmake --build "$dir" -j2
    (cd "$dir" && ctest --output-on-failure -j2 --timeout 300)
done
# Smoke run of the fuzz targets where clang is installed: each replays its
# seed corpus, then runs a few seconds of new inputs (kept in build-fuzz,
# not in the sources). scripts/fuzz.sh runs them for longer.
if command -v clang++ > /dev/null 2>&1; then
    root=$(pwd)
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DLANTERNIX_FUZZ=ON -DBUILD_TESTING=OFF > /dev/null
    cmake --build build-fuzz -j2
    for seeds in fuzz/corpus/*/; do
        name=$(basename "$seeds")
        mkdir -p "build-fuzz/corpus/$name"
        # Absolute paths: some targets change their working folder. UBSan
        # reports end the run, as they do in the sanitizer build of the tests.
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$root/build-fuzz/fuzz/${name}_fuzz" -max_total_time="${FUZZ_SECONDS:-5}" -max_len=8192 -rss_limit_mb=4096 \
            -timeout=20 -close_fd_mask=3 -print_final_stats=0 -artifact_prefix="$root/build-fuzz/" \
            "$root/build-fuzz/corpus/$name" "$root/$seeds" 2> "build-fuzz/$name.log" ||
            { tail -40 "build-fuzz/$name.log"; echo "Fuzz target ${name}_fuzz failed." >&2; exit 1; }
        echo "Fuzz smoke run of ${name}_fuzz passed."
    done
fi
echo "All tests passed."
