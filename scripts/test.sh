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
# not in the sources).
if command -v clang++ > /dev/null 2>&1; then
    sh scripts/fuzz.sh "${FUZZ_SECONDS:-5}"
fi
echo "All tests passed."
