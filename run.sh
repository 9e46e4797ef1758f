#!/usr/bin/env bash
# Builds the project and runs the main job: with arguments, those arguments go to the host;
# without, the emulator benchmark runs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
exec build/bench/pokey_bench "$@"
