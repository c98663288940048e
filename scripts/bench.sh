#!/bin/sh
# Builds the benchmarks in release mode and runs them all (or those whose
# name matches the first argument): the C++ programs and the Lua scripts
# bench/*_bench.lua, which the player runs itself.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLANTERNIX_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j2
for b in build-bench/bench/*_bench; do
    case "$b" in *"${1:-}"*) SDL_VIDEODRIVER=dummy "$b" ;; esac
done
for b in bench/*_bench.lua; do
    case "$b" in *"${1:-}"*)
        echo "== $b"
        SDL_VIDEODRIVER=dummy LANTERNIX_SOURCE_DIR="$PWD" build-bench/luabench/lanternix "$PWD/$b" ;;
    esac
done
