#!/usr/bin/env bash
# Builds the browser player: the engine as WebAssembly with Emscripten (Debian's emscripten),
# and the page beside it in build-web/site, then checks the size budgets (the .wasm under
# 200 KB, the whole folder under 400 KB, before compression).
# Usage: scripts/web_build.sh [BUILD_DIR]   (default: build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
scripts/ensure_deps.sh emscripten nodejs
# Debian's Emscripten runs its JavaScript tools with the system's Node, which does not look
# in Debian's own module folder by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ ! -f "$build/build.ninja" ]; then
  emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMAR_TESTS=OFF \
    -DKELMAR_BENCH=OFF -DKELMAR_LINUX_HOST=OFF -Wno-dev >/dev/null 2>&1
fi
cmake --build "$build" --target kelmar_web -j "$(nproc)" >/dev/null

site=$build/site
wasm_bytes=$(stat -c %s "$site/kelmar_engine.wasm")
page_bytes=$(find "$site" -maxdepth 1 -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "web build: $site, kelmar_engine.wasm $wasm_bytes bytes, whole page $page_bytes bytes"
[ "$wasm_bytes" -lt 204800 ] || { echo "web build FAILED: the .wasm is over 200 KB" >&2; exit 1; }
[ "$page_bytes" -lt 409600 ] || { echo "web build FAILED: the page is over 400 KB" >&2; exit 1; }
