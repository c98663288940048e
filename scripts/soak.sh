#!/bin/sh
# Soak run: builds the player (plain build, so that the memory figures mean
# something) and plays, in one process, many games opened and closed, many
# commands (nested ones and refused stops and opens among them), window
# resizes with drawing through stale window canvases, and speech. Prints
# memory, open descriptors, child processes and zombies for every phase.
#
#     sh scripts/soak.sh [GAMES COMMANDS RESIZES SPEECHES]
#
# Defaults: 1000 games, 10000 commands, 1000 resizes, 1000 speeches.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERNIX_SANITIZE=OFF > /dev/null
cmake --build build -j2 --target lanternix-soak
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    build/tests/lanternix-soak tests/soak/soak.lua "${1:-1000}" "${2:-10000}" "${3:-1000}" "${4:-1000}" 2> build/soak-stderr.log
