#!/usr/bin/env bash
# Builds the project and runs the main job.
#   ./run.sh            renders the demo songs in examples/ to WAV files in out/ and prints
#                       their info
#   ./run.sh bench      runs the benchmarks (the emulator alone, whole songs in-process, then
#                       whole renders, then the WebAssembly engine and the browser page)
#   ./run.sh web        builds the browser player (build-web/site) and serves it on
#                       http://127.0.0.1:8044/ (KELMAR_WEB_PORT for another port)
#   ./run.sh ARGS...    runs kelmar ARGS... (for example: ./run.sh play examples/*.tmc)
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure_deps.sh
if [ "${1:-}" = web ]; then
  scripts/web_build.sh build-web
  exec node web/tools/serve.mjs build-web/site "${KELMAR_WEB_PORT:-8044}"
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = bench ]; then
  cmake --build build -j "$(nproc)" --target pokey_bench song_bench batch_bench render_bench \
    >/dev/null
  build/bench/pokey_bench
  build/bench/song_bench
  build/bench/batch_bench
  build/bench/render_bench
  exec scripts/web_bench.sh build
fi
cmake --build build -j "$(nproc)" --target kelmar >/dev/null
kelmar=build/bin/kelmar
[ $# -gt 0 ] && exec "$kelmar" "$@"

shopt -s nullglob
songs=(examples/*.tmc examples/*.tm8 examples/*.mpt)
if [ ${#songs[@]} -eq 0 ]; then
  echo "run.sh: no demo songs (.tmc, .tm8, .mpt) in examples/" >&2
  exit 1
fi
mkdir -p out
"$kelmar" render -d out "${songs[@]}"
"$kelmar" info "${songs[@]}"
for song in "${songs[@]}"; do echo "out/$(basename "$song").wav"; done
