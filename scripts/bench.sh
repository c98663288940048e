#!/bin/sh
# Builds the benchmarks in release mode and runs them all (or those whose
# name matches the first argument): the C++ programs and the Lua scripts
# bench/*_bench.lua, which the player runs itself.
#
#   sh scripts/bench.sh peers   runs the peer harness (pixman, SDL2_gfx,
#       SDL_ttf, stb_image_resize, PhysFS on the same workloads) with the
#       release player, and prints our time over each peer's. It lives in
#       ../shared/perf beside the checkout (or set LANTERNIX_PEERS); its
#       README says which packages it needs. Extra arguments pass on as
#       PERF_ONLY (e.g. "peers a,b,i").
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --test

if [ "${1:-}" = "peers" ]; then
    harness=""
    common=$(git rev-parse --git-common-dir 2>/dev/null || echo .git)
    for d in "${LANTERNIX_PEERS:-}" ../shared/perf "$common/../../shared/perf"; do
        if [ -n "$d" ] && [ -f "$d/run-peers.sh" ]; then harness=$(cd "$d" && pwd); break; fi
    done
    if [ -z "$harness" ]; then
        echo "the peer harness (shared/perf/run-peers.sh) is not found; set LANTERNIX_PEERS" >&2
        exit 1
    fi
    if ! pkg-config --exists pixman-1 SDL2_gfx SDL2_ttf physfs; then
        echo "the peer libraries are not installed: see $harness/README.md" >&2
        exit 1
    fi
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLANTERNIX_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
    cmake --build build-bench -j2 --target lanternix lanternix-pack parlour
    if [ -n "${2:-}" ]; then PERF_ONLY=$2; export PERF_ONLY; fi
    OURS_EXE="$PWD/build-bench/lanternix" OURS_SRC="$PWD" bash "$harness/run-peers.sh"
    exit 0
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLANTERNIX_BENCH=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j2
for b in build-bench/bench/*_bench; do
    case "$b" in *"${1:-}"*) SDL_VIDEODRIVER=dummy "$b" ;; esac
done
for b in bench/*_bench.lua; do
    case "$b" in *"${1:-}"*)
        echo "== $b"
        # A home of its own: the player's settings and saves stay out of yours.
        home=$(mktemp -d)
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" SDL_VIDEODRIVER=dummy \
            LANTERNIX_SOURCE_DIR="$PWD" build-bench/luabench/lanternix "$PWD/$b"
        rm -rf "$home" ;;
    esac
done
