#!/bin/sh
# Installs what is missing, builds Lanternix and starts it. Arguments are
# passed to the player (a game folder or .gpk file, for example).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build -j2
exec build/lanternix "$@"
