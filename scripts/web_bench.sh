#!/usr/bin/env bash
# The browser build's figures: the WebAssembly engine's x real time in Node on the demo songs
# beside the native song_bench in the same run, then the page's CPU use while playing, over
# 10 s, from Chromium's performance metrics (the browser test with --cpu), and beside it in one
# run that of the page of an earlier revision (KELMAR_WEB_BASE, default where HEAD and main
# meet; on main itself, name an earlier one), built from that revision's files in
# build-web/reference/; then the audio worklet's own cost per second of sound in Node for both
# (web/tools/worklet_bench.mjs).
# Usage: scripts/web_bench.sh [LINUX_BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
scripts/web_build.sh build-web
cmake --build "$linux_build" -j "$(nproc)" --target song_bench >/dev/null
shopt -s nullglob
songs=(examples/*.tmc examples/*.tm8 examples/*.mpt)
echo "== WebAssembly engine in Node beside the native engine"
node web/tools/wasm_bench.mjs build-web/site "$linux_build/bench/song_bench" "${songs[@]}"
echo "== The page's CPU use while playing"
scripts/web_tests.sh "$linux_build" --cpu | grep -E 'CPU|^FAIL' || true
base=${KELMAR_WEB_BASE:-$(git merge-base HEAD main)}
reference=$PWD/build-web/reference
echo "== The page's CPU use while playing, beside the page of $(git rev-parse --short "$base")"
revision=$(git rev-parse "$base")
# Extracted again only for another revision, so that its build stays up to date.
if [ "$(cat "$reference/revision" 2>/dev/null)" != "$revision" ]; then
  rm -rf "$reference"
  mkdir -p "$reference/src"
  git archive "$revision" | tar -x -C "$reference/src"
  echo "$revision" >"$reference/revision"
fi
"$reference/src/scripts/web_build.sh" "$reference/build" >/dev/null
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
node web/tools/page_cpu.mjs --seconds 10 --rounds 2 "$(git rev-parse --short "$base")=$reference/build/site" \
  "this tree=build-web/site" examples/ember_lane.tmc
echo "== The audio worklet's own cost in Node, beside that of $(git rev-parse --short "$base")"
node web/tools/worklet_bench.mjs --runs 15 "$(git rev-parse --short "$base")=$reference/build/site" \
  "this tree=build-web/site" examples/ember_lane.tmc
