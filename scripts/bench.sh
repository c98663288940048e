#!/bin/sh
# Builds the benchmarks in release mode and runs them all (or those whose
# name matches the first argument).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLANTERNIX_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j2
for b in build-bench/bench/*_bench; do
    case "$b" in *"${1:-}"*) SDL_VIDEODRIVER=dummy "$b" ;; esac
done
